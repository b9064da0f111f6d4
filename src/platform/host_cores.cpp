// The cores the process may use. A process started under `taskset` or in a container limited
// to a few cores still sees every hardware thread of the machine through
// std::thread::hardware_concurrency(); the affinity mask says which of them it may run on.
#include "platform/host_cores.h"

#include <thread>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

namespace {
uint32_t hardware_threads() {
  unsigned n = std::thread::hardware_concurrency();
  return n < 1 ? 1 : uint32_t(n);
}
}  // namespace

uint32_t host_usable_cores() {
#if defined(_WIN32)
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) ||
      process_mask == 0) {
    return hardware_threads();
  }
  uint32_t count = 0;
  for (DWORD_PTR m = process_mask; m != 0; m &= m - 1) ++count;
  return count;
#elif defined(__linux__) && !defined(__EMSCRIPTEN__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return hardware_threads();
  int count = CPU_COUNT(&set);
  return count < 1 ? hardware_threads() : uint32_t(count);
#else
  return hardware_threads();
#endif
}
