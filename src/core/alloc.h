// Heap allocation for the whole system. Every allocation goes through here so that tests can
// make any one of them fail and reach the "cannot be allocated" paths.
#pragma once
#include <cstddef>

void* mem_alloc(size_t bytes);   // uninitialised; null on failure
void* mem_calloc(size_t bytes);  // cleared to zero; null on failure
void* mem_realloc(void* block, size_t bytes);
void mem_free(void* block);

// Test control: the allocation `n` calls from now (1 = the next one) fails; 0 disarms.
// mem_fail_all makes every allocation fail until alloc_reset.
// mem_fail_rule asks `rule` before every allocation, with its size, and fails the allocation when
// it answers true (null: no rule); so a test can fail one allocation of the whole program, such
// as the second buffer of a given size that a given scene allocates.
using MemFailRule = bool (*)(size_t bytes);
void mem_fail_after(int n);
void mem_fail_all(bool on);
void mem_fail_rule(MemFailRule rule);
void alloc_reset();
