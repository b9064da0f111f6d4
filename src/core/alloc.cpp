// Allocation wrapper with failure injection for the tests.
#include "core/alloc.h"

#include <cstdlib>
#include <cstring>

namespace {
struct AllocState {
  int countdown = 0;  // 0: no failure armed
  bool fail_all = false;
  MemFailRule rule = nullptr;
};
AllocState alloc_state;

bool should_fail(size_t bytes) {
  if (alloc_state.fail_all) return true;
  if (alloc_state.rule && alloc_state.rule(bytes)) return true;
  if (alloc_state.countdown > 0 && --alloc_state.countdown == 0) return true;
  return false;
}
}  // namespace

void* mem_alloc(size_t bytes) {
  return should_fail(bytes) ? nullptr : std::malloc(bytes ? bytes : 1);
}

void* mem_calloc(size_t bytes) {
  return should_fail(bytes) ? nullptr : std::calloc(1, bytes ? bytes : 1);
}

void* mem_realloc(void* block, size_t bytes) {
  return should_fail(bytes) ? nullptr : std::realloc(block, bytes ? bytes : 1);
}

void mem_free(void* block) { std::free(block); }

void mem_fail_after(int n) { alloc_state.countdown = n; }
void mem_fail_all(bool on) { alloc_state.fail_all = on; }
void mem_fail_rule(MemFailRule rule) { alloc_state.rule = rule; }
void alloc_reset() { alloc_state = AllocState{}; }
