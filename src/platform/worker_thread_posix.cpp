// Worker threads on POSIX threads: the new thread inherits a mask that blocks every signal.
#include <pthread.h>
#include <signal.h>

#include "platform/worker_thread.h"

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "WorkerThread keeps the pthread_t");

bool worker_thread_start(WorkerThread* thread, WorkerMain main, void* context) {
  sigset_t all;
  sigset_t kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  pthread_t id{};
  const bool started = pthread_create(&id, nullptr, main, context) == 0;
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  if (started) thread->id = uintptr_t(id);
  return started;
}

void worker_thread_join(WorkerThread* thread) { pthread_join(pthread_t(thread->id), nullptr); }
