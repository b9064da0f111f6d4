// The console's events stand in for the signals: Ctrl+C and Ctrl+Break are SIGINT; closing the
// console, logging off and shutting down are SIGTERM. The handler runs on a thread of its own.
#include <windows.h>

#include <csignal>

#include "platform/signals.h"

namespace {
// Returning from a closing event ends the process at once, so that handler waits, a little
// longer than the system grants it, for the show to close its recording and exit.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: signal_quit(SIGINT); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      signal_quit(SIGTERM);
      Sleep(20000);
      return TRUE;
    default: return FALSE;
  }
}
}  // namespace

void signal_handlers_install() { SetConsoleCtrlHandler(on_console_event, TRUE); }
void signal_handlers_remove() { SetConsoleCtrlHandler(on_console_event, FALSE); }
