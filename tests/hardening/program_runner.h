// Running the built program (CORVANDEL_BIN) as a user does: in a folder, headless or in a
// window on a private X server, with its environment and limits set, watching its file grow,
// and collecting its output and exit status.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

std::string program_path();  // CORVANDEL_BIN, or "" when it is not set

struct ProgramSetup {
  std::string display;    // "": headless (no DISPLAY); else the X display to open the window on
  size_t file_limit = 0;  // RLIMIT_FSIZE in bytes, 0 = none; a write past it fails (no SIGXFSZ)
  std::vector<std::pair<std::string, std::string>> environment;  // set in the program's
  bool unprivileged = false;  // run as the user nobody when the tests run as root (so that a
                              // folder's permissions refuse what they say)
};

struct ProgramChild {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
};

struct ProgramEnd {
  int exit_status = -1;  // -1: it did not exit normally
  std::string how;       // how it ended when not normally ("" when it exited)
  std::string out;
  std::string err;
};

// Starts the program with `args` (after its name) in `folder`.
ProgramChild program_start(const std::vector<std::string>& args, const std::string& folder,
                           const ProgramSetup& setup);
// Collects the program's output until it ends, and its exit status.
ProgramEnd program_finish(const ProgramChild& child);

// Waits, without sleeping, until the file in `folder` has grown past `bytes` (true) or the
// program writing `program_output` has ended (false).
bool wait_for_growth(const std::string& folder, const std::string& file, size_t bytes,
                     int program_output);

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
  pid_t pid_ = -1;
  std::string name_;
};
