// The global interrupt lock: "interrupts disabled" for the program thread, held by the clock
// thread and the audio callback while their handler logic runs. Not recursive.
#pragma once

void interrupts_disable();
void interrupts_enable();

struct InterruptLock {
  InterruptLock() { interrupts_disable(); }
  ~InterruptLock() { interrupts_enable(); }
  InterruptLock(const InterruptLock&) = delete;
  InterruptLock& operator=(const InterruptLock&) = delete;
};
