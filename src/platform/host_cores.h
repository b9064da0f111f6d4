// How many cores the process may run on: the host's answer that sizes the recording's
// encoding threads.
#pragma once
#include <cstdint>

// The cores in the calling thread's affinity mask (Linux), in the process's affinity mask
// (Windows), else the machine's hardware threads; at least 1.
uint32_t host_usable_cores();
