// A worker thread of the program's own (the recording's encoders): started with the quit
// signals blocked, so that SIGINT and SIGTERM reach the show's thread as without workers, and
// joined. Each build takes its system's file: worker_thread_posix.cpp or worker_thread_windows.cpp.
#pragma once
#include <cstdint>

struct WorkerThread {
  uintptr_t id;  // the system's handle of the thread
};
using WorkerMain = void* (*)(void* context);

// Starts `main(context)` on a new thread; false (nothing started) when the system refuses.
bool worker_thread_start(WorkerThread* thread, WorkerMain main, void* context);
// Waits for the thread to end.
void worker_thread_join(WorkerThread* thread);
