// Worker threads on Windows: the console's events are handled on a thread of the system's own,
// so nothing is blocked for them.
#include <windows.h>

#include <new>

#include "platform/worker_thread.h"

namespace {
struct Start {
  WorkerMain main;
  void* context;
};

DWORD WINAPI worker_entry(void* start) {
  const Start s = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  s.main(s.context);
  return 0;
}
}  // namespace

bool worker_thread_start(WorkerThread* thread, WorkerMain main, void* context) {
  Start* start = new (std::nothrow) Start{main, context};
  if (!start) return false;
  HANDLE handle = CreateThread(nullptr, 0, worker_entry, start, 0, nullptr);
  if (!handle) {
    delete start;
    return false;
  }
  thread->id = uintptr_t(handle);
  return true;
}

void worker_thread_join(WorkerThread* thread) {
  HANDLE handle = reinterpret_cast<HANDLE>(thread->id);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}
