// The interrupt lock: one mutex stands in for the processor's interrupt flag.
#include "platform/interrupts.h"

#include <mutex>

namespace {
std::mutex interrupt_mutex;
}  // namespace

void interrupts_disable() { interrupt_mutex.lock(); }
void interrupts_enable() { interrupt_mutex.unlock(); }
