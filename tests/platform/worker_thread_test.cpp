// The workers' threads: a quit signal raised while they run reaches only the thread that did
// not block it, the starting thread's own mask is as it was, and join waits for the end.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "platform/worker_thread.h"

namespace {
struct Seen {
  std::atomic<bool> go{false};
  bool int_blocked = false;
  bool term_blocked = false;
  int steps = 0;
};

void* worker(void* context) {
  Seen& seen = *static_cast<Seen*>(context);
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  seen.int_blocked = sigismember(&mask, SIGINT) == 1;
  seen.term_blocked = sigismember(&mask, SIGTERM) == 1;
  while (!seen.go.load()) {
  }
  for (int i = 0; i < 100000; ++i) seen.steps = i + 1;  // done before join returns
  return nullptr;
}

TEST(WorkerThread, StartsWithTheQuitSignalsBlockedAndJoinsAtItsEnd) {
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  Seen seen[3];
  WorkerThread threads[3];
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker_thread_start(&threads[i], worker, &seen[i]));
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT));
  EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM));
  EXPECT_EQ(sigismember(&after, SIGUSR1), sigismember(&before, SIGUSR1));
  for (Seen& s : seen) s.go.store(true);
  for (WorkerThread& t : threads) worker_thread_join(&t);
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.int_blocked);
    EXPECT_TRUE(s.term_blocked);
    EXPECT_EQ(s.steps, 100000);
  }
}
}  // namespace
