// The idle waits' wake-up: a wait for a word to change sleeps here, and whatever may end it
// (a Tick, a viewer's request) wakes it. The mutex orders a wake-up against a wait about to
// sleep; the waits also look again on their own every 20 ms.
#pragma once
#include <condition_variable>
#include <mutex>

struct IdleWake {
  std::mutex mutex;
  std::condition_variable wake;
};
IdleWake& idle_wake();
// Wakes every idle wait, after ordering against one about to sleep.
void idle_wake_all();
// Wakes every idle wait without taking the mutex (a waiter about to sleep notices within 20 ms).
void idle_wake_nudge();
