// The keyboard's quit and the quit signals. SIGINT, SIGTERM and SIGHUP (on Windows the console's
// Ctrl+C, Ctrl+Break and closing events) set the quit flag; SIGTSTP (Ctrl+Z) pauses the machine
// as Space does, then stops the process. Each build takes its system's file: signals_posix.cpp
// or signals_windows.cpp, over the state in signals.cpp.
#pragma once
#include <atomic>
#include <cstdint>

// The keyboard stand-in: from install to remove, Escape, closing the window, SIGINT and SIGTERM
// set `quit_flag` to 1 (backends call platform_request_quit). Installs the signal handlers
// unless platform_signals_install did so already.
void platform_keyboard_install(std::atomic<uint32_t>* quit_flag);
void platform_keyboard_remove();
void platform_request_quit();

// SIGINT, SIGTERM and SIGHUP from install to remove: they set `quit_flag` to 1 and are noted (a
// SIGHUP ignored when the program started, as under nohup, stays ignored);
// SIGPIPE and SIGXFSZ are ignored (a write they would end fails with EPIPE or EFBIG instead). The
// program installs them first thing, so that a signal during start-up (a playlist that does not
// end) still ends the show with its report. SIGTSTP (Ctrl+Z) pauses the machine as Space does,
// then stops the process as its default action would; when the process continues, the machine
// goes on where it stopped (a show paused before stays paused). The keyboard's install does
// the same when the program has not.
void platform_signals_install(std::atomic<uint32_t>* quit_flag);
void platform_signals_remove();
// The first signal that came since platform_signals_install (SIGINT, SIGTERM, SIGHUP), 0 when
// none.
int platform_quit_signal();

// The system's own half, in signals_posix.cpp or signals_windows.cpp: installs and removes the
// handlers, which call signal_quit with the signal's number (SIGINT, SIGTERM or SIGHUP).
void signal_handlers_install();
void signal_handlers_remove();
// Async-signal-safe: notes the signal (the first one) and asks the show to end.
void signal_quit(int signal);
