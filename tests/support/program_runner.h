// The one way the tests run a program in a child process: the built program (CORVANDEL_BIN) as
// a user does, and outside tools (ffmpeg, ffprobe, xdotool). A child starts with its arguments,
// working folder, environment, limits and standard input; the test may signal it and wait for a
// file it writes to grow; its standard output, standard error and end are collected, within a
// time limit. A private X server (Xvfb) gives the window tests a display of their own.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

std::string program_path();  // CORVANDEL_BIN, or "" when it is not set

// How a child is started. Designated initialisers name what differs from the defaults:
// run_command({"ffprobe", ...}, {.folder = dir}).
struct RunSetup {
  std::string folder = "/";  // its working folder
  std::string display = "";  // "": headless (DISPLAY and WAYLAND_DISPLAY unset); else the X
                             // display to open windows on
  bool sdl_dummy = false;    // SDL's dummy video and audio drivers (no device at all)
  std::vector<std::pair<std::string, std::string>> environment = {};  // set in the child, last
  std::optional<std::string> input = std::nullopt;  // written to its standard input, then closed;
                                                    // without it standard input is inherited
  bool err_terminal = false;  // standard error is a terminal (a pseudo-terminal), not a pipe
  size_t file_limit = 0;      // RLIMIT_FSIZE in bytes, 0 = none (SIGXFSZ left at its default)
  bool unprivileged = false;  // run as the user nobody when the tests run as root (so that a
                              // folder's permissions refuse what they say)
  int timeout_seconds = 600;  // then the child is killed and its end says so
  // Started as a shell starts a job: in a process group of its own, whose parent (the test) is
  // in another group of the same session. Job control's stop (SIGTSTP) then stops it even when
  // the tests themselves run with no shell above them (an orphaned group, where the system
  // discards that stop).
  bool job = false;
};

// A started child. argv[0] is a path, or a name looked up on PATH.
struct Running {
  pid_t pid = -1;
  int out_fd = -1;  // its standard output (read end)
  int err_fd = -1;  // its standard error (read end, or the terminal's master side)
  int timeout_seconds = 600;
  bool started() const { return pid > 0; }
};

struct RunResult {
  int exit_status = -1;  // -1: it did not exit normally
  std::string how;       // how it ended when not normally ("" when it exited)
  std::string out;
  std::string err;
};

Running run_start(const std::vector<std::string>& argv, const RunSetup& setup);
// Collects the child's output until it ends (or its time runs out: it is killed), and reaps it.
RunResult run_finish(const Running& child);
// Both in one: starts `argv` and waits for its end.
RunResult run_command(const std::vector<std::string>& argv, const RunSetup& setup);
// The built program with `args` after its name.
std::vector<std::string> program_argv(const std::vector<std::string>& args);
// Sends `signal` to the child; false when it could not be sent.
bool run_signal(const Running& child, int signal);

// Waits, without sleeping, until the file `folder`/`file` has grown past `bytes` (true), or the
// child has ended (its standard output closed) or `seconds` have passed (false).
bool wait_for_growth(const std::string& folder, const std::string& file, size_t bytes,
                     const Running& child, int seconds = 300);

// Polls `done` every `step_ms` until it is true (true) or `seconds` have passed (false): for
// states a test can only look at, such as a window's picture or title.
bool wait_until(const std::function<bool()>& done, int seconds = 30, int step_ms = 50);

// A private X server (Xvfb), for as long as the object lives.
class PrivateDisplay {
 public:
  // `screen`: Xvfb's screen 0, width x height x depth.
  explicit PrivateDisplay(const std::string& screen = "1400x1100x24");
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  const std::string& name() const { return name_; }  // e.g. ":5"; "" when it did not start

  // Runs an outside tool such as xdotool on this display; its standard output.
  std::string run(const std::vector<std::string>& argv) const;
  // The program's window (found by its title), waiting for it to appear; "" when none does.
  std::string window() const;
  // Presses Escape in the program's window; false without a window.
  bool press_escape() const;

 private:
  Running server_;
  std::string name_;
};
