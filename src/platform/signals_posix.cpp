// The POSIX signals' handlers: SIGINT, SIGTERM and SIGHUP quit, SIGTSTP pauses and stops;
// SIGPIPE and SIGXFSZ are ignored, so that a closed pipe or a file-size limit is a write error.
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/pause.h"
#include "platform/signals.h"

namespace {
struct PosixSignals {
  struct sigaction old_int {};
  struct sigaction old_term {};
  struct sigaction old_hup {};
  struct sigaction old_pipe {};
  struct sigaction old_xfsz {};
  struct sigaction old_tstp {};
  bool stop_handled = false;     // SIGTSTP is ours (it was not ignored at install)
  bool hang_up_handled = false;  // SIGHUP is ours (it was not ignored at install: no nohup)
};
PosixSignals posix_signals;

void on_signal(int signal) { signal_quit(signal); }

// Job control's stop (Ctrl+Z): the machine pauses as Space pauses it, then the process stops
// as SIGTSTP's default action stops it, so that the shell sees a stopped job; when it continues
// (fg, bg, SIGCONT) the machine goes on where it stopped. A show already paused stays paused,
// and a recording (pausing off) only stops: its time is fixed anyway. Async-signal-safe: atomic
// stores, sigaction, sigprocmask, nanosleep and raise only.
constexpr long STOP_SETTLE_NS = 40000000;  // the clock, the card and the window see the pause

void on_stop_signal(int) {
  const int saved_errno = errno;
  const bool pause = pause_for_stop();
  if (pause) {
    const timespec settle{0, STOP_SETTLE_NS};
    nanosleep(&settle, nullptr);
  }
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &unblock, &before);
  raise(SIGTSTP);  // the whole process stops here, and goes on from here when continued
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (pause) pause_clear();
  errno = saved_errno;
}
}  // namespace

void signal_handlers_install() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &posix_signals.old_int);
  sigaction(SIGTERM, &sa, &posix_signals.old_term);
  // The terminal closing (its window, the session, tmux kill-session) ends the show as SIGTERM
  // does: a recording closes its file complete. A hang-up the program was started to ignore
  // (nohup) stays ignored: the recording goes on without its terminal.
  sigaction(SIGHUP, nullptr, &posix_signals.old_hup);
  posix_signals.hang_up_handled = posix_signals.old_hup.sa_handler != SIG_IGN;
  if (posix_signals.hang_up_handled) sigaction(SIGHUP, &sa, nullptr);
  // A reader of standard output that went away, or a write past the file-size limit
  // (RLIMIT_FSIZE), would end the program on the spot with a file half written: ignored, the
  // write fails with EPIPE or EFBIG, which the writers and the report handle as write errors.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &posix_signals.old_pipe);
  sigaction(SIGXFSZ, &ignore, &posix_signals.old_xfsz);
  // A stop that the shell made the program ignore (no job control) stays ignored.
  sigaction(SIGTSTP, nullptr, &posix_signals.old_tstp);
  posix_signals.stop_handled = posix_signals.old_tstp.sa_handler != SIG_IGN;
  if (posix_signals.stop_handled) {
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    sigaddset(&stop.sa_mask, SIGINT);  // a quit while stopping waits until the process goes on
    sigaddset(&stop.sa_mask, SIGTERM);
    sigaddset(&stop.sa_mask, SIGHUP);
    sigaction(SIGTSTP, &stop, nullptr);
  }
}

void signal_handlers_remove() {
  sigaction(SIGINT, &posix_signals.old_int, nullptr);
  sigaction(SIGTERM, &posix_signals.old_term, nullptr);
  if (posix_signals.hang_up_handled) sigaction(SIGHUP, &posix_signals.old_hup, nullptr);
  posix_signals.hang_up_handled = false;
  sigaction(SIGPIPE, &posix_signals.old_pipe, nullptr);
  sigaction(SIGXFSZ, &posix_signals.old_xfsz, nullptr);
  if (posix_signals.stop_handled) sigaction(SIGTSTP, &posix_signals.old_tstp, nullptr);
  posix_signals.stop_handled = false;
}
