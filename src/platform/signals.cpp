// Who installed the quit signals' handlers, which signal came first, and the quit itself.
#include "platform/signals.h"

#include "platform/pause.h"

namespace {
struct SignalState {
  std::atomic<std::atomic<uint32_t>*> quit_flag{nullptr};
  std::atomic<int> quit_signal{0};
  bool installed = false;
  bool by_keyboard = false;  // installed by platform_keyboard_install: it removes them
};
SignalState signal_state;

// Async-signal-safe: lock-free stores only. A paused clock notices the resume within its poll.
void request_quit() {
  if (std::atomic<uint32_t>* flag = signal_state.quit_flag.load()) flag->store(1);
  pause_clear();
}

void signals_install() {
  if (signal_state.installed) return;
  signal_handlers_install();
  signal_state.installed = true;
}

void signals_remove() {
  if (!signal_state.installed) return;
  signal_handlers_remove();
  signal_state.installed = false;
  signal_state.by_keyboard = false;
}
}  // namespace

void signal_quit(int signal) {
  int none = 0;
  signal_state.quit_signal.compare_exchange_strong(none, signal);
  request_quit();
}

void platform_request_quit() { request_quit(); }

void platform_keyboard_install(std::atomic<uint32_t>* quit_flag) {
  signal_state.quit_flag.store(quit_flag);
  if (signal_state.installed) return;
  signals_install();
  signal_state.by_keyboard = true;
}

// Handlers that platform_signals_install set stay until platform_signals_remove: a signal during
// shutdown and the report is still noted instead of ending the program.
void platform_keyboard_remove() {
  if (!signal_state.by_keyboard) return;
  signal_state.quit_flag.store(nullptr);
  signals_remove();
}

void platform_signals_install(std::atomic<uint32_t>* quit_flag) {
  signal_state.quit_flag.store(quit_flag);
  signal_state.quit_signal.store(0);
  signals_install();
  signal_state.by_keyboard = false;
}

void platform_signals_remove() {
  signal_state.quit_flag.store(nullptr);
  signals_remove();
}

int platform_quit_signal() { return signal_state.quit_signal.load(); }
