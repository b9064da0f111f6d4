// The built program in a child process: its environment, limits, output and end; Xvfb and
// xdotool for the window.
#include "hardening/program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/record_support.h"

std::string program_path() {
  const char* bin = std::getenv("CORVANDEL_BIN");
  return bin ? bin : "";
}

ProgramChild program_start(const std::vector<std::string>& args, const std::string& folder,
                           const ProgramSetup& setup) {
  ProgramChild child;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return child;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return child;
  }
  std::vector<std::string> argv = {program_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(folder.c_str()) != 0) _exit(127);
    unsetenv("WAYLAND_DISPLAY");
    if (setup.display.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", setup.display.c_str(), 1);
      // The X client libraries keep allocations until exit; headless runs check for leaks.
      const char* asan = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    }
    for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
    if (setup.unprivileged && geteuid() == 0) {
      const gid_t nobody_group = 65534;
      const uid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(nobody_group) != 0 || setuid(nobody) != 0) {
        _exit(126);
      }
    }
    if (setup.file_limit > 0) {
      rlimit limit{rlim_t(setup.file_limit), rlim_t(setup.file_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the program
    }
    std::vector<char*> v;
    for (std::string& a : argv) v.push_back(a.data());
    v.push_back(nullptr);
    execv(v[0], v.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  child.pid = pid;
  child.out_fd = out[0];
  child.err_fd = err[0];
  return child;
}

ProgramEnd program_finish(const ProgramChild& child) {
  ProgramEnd end;
  if (child.pid <= 0) {
    end.how = "could not start the program";
    return end;
  }
  const int status = child_collect(child.pid, child.out_fd, child.err_fd, end.out, end.err);
  if (WIFEXITED(status)) {
    end.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.how = std::string("killed by ") + strsignal(WTERMSIG(status));
  } else {
    end.how = "ended in an unknown way";
  }
  return end;
}

bool wait_for_growth(const std::string& folder, const std::string& file, size_t bytes,
                     int program_output) {
  int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return false;
  if (inotify_add_watch(fd, folder.c_str(), IN_MODIFY | IN_CREATE) < 0) {
    close(fd);
    return false;
  }
  bool grown = false;
  for (;;) {
    struct stat st {};
    if (stat((folder + "/" + file).c_str(), &st) == 0 && size_t(st.st_size) > bytes) {
      grown = true;
      break;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {program_output, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) break;
    char events[4096];
    if (read(fd, events, sizeof events) <= 0) break;
  }
  close(fd);
  return grown;
}

PrivateDisplay::PrivateDisplay(const std::string& screen) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    int fd = dup(ready[1]);  // without close-on-exec: Xvfb writes its display number to it
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string fd_text = std::to_string(fd);
    execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(),
           "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  char c;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;  // written once it is ready
  close(ready[0]);
  if (!number.empty()) name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::string PrivateDisplay::run(const std::vector<std::string>& argv) const {
  std::vector<std::string> with_display = {"env", "DISPLAY=" + name_};
  with_display.insert(with_display.end(), argv.begin(), argv.end());
  return record_run(with_display, "/").out;
}

std::string PrivateDisplay::window() const {
  // Waits for the window to appear; a program that never opens one fails the wait in time.
  // xdotool gives up at once when a window it looks at goes away meanwhile (another client's
  // or a window the program replaces): it is asked again then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string id = run({"timeout", "60", "xdotool", "search", "--sync", "--name", "CORVANDEL"});
    id = id.substr(0, id.find('\n'));
    if (!id.empty()) return id;
  }
  return "";
}

bool PrivateDisplay::press_escape() const {
  std::string id = window();
  if (id.empty()) return false;
  run({"xdotool", "key", "--window", id, "Escape"});
  return true;
}
