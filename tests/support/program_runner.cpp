// Children of the test process: started with fork and exec, their output read through pipes (or
// a pseudo-terminal for standard error), their end collected within a time limit; Xvfb and
// xdotool for the window.
#include "support/program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

int milliseconds_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

void close_pair(int fds[2]) {
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
}

// What the child does between fork and exec; returns only when it fails.
void prepare_child(const RunSetup& setup, int out, int err, int in) {
  if (setup.job) setpgid(0, 0);
  if (in >= 0) dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (chdir(setup.folder.c_str()) != 0) _exit(127);
  unsetenv("WAYLAND_DISPLAY");
  if (setup.display.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", setup.display.c_str(), 1);
    // The X client libraries keep allocations until exit; headless runs check for leaks.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
  }
  if (setup.sdl_dummy) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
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
    // SIGXFSZ keeps its default action: the program itself must turn a write past the limit
    // into a write error.
    setrlimit(RLIMIT_FSIZE, &limit);
  }
}
}  // namespace

std::string program_path() {
  const char* bin = std::getenv("CORVANDEL_BIN");
  return bin ? bin : "";
}

std::vector<std::string> program_argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

Running run_start(const std::vector<std::string>& argv, const RunSetup& setup) {
  Running child;
  child.timeout_seconds = setup.timeout_seconds;
  if (argv.empty() || argv[0].empty()) return child;
  int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
  bool ok = pipe2(out, O_CLOEXEC) == 0;
  if (ok && setup.err_terminal) {
    ok = openpty(&err[0], &err[1], nullptr, nullptr, nullptr) == 0;
    if (ok) {
      fcntl(err[0], F_SETFD, FD_CLOEXEC);
      fcntl(err[1], F_SETFD, FD_CLOEXEC);
    }
  } else if (ok) {
    ok = pipe2(err, O_CLOEXEC) == 0;
  }
  if (ok && setup.input) ok = pipe2(in, O_CLOEXEC) == 0;
  if (!ok) {
    close_pair(out);
    close_pair(err);
    close_pair(in);
    return child;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    prepare_child(setup, out[1], err[1], in[0]);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (in[0] >= 0) close(in[0]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    if (in[1] >= 0) close(in[1]);
    return child;
  }
  if (setup.input) {
    // Written whole before the child's output is read: inputs are small (a pipe holds 64 KiB).
    signal(SIGPIPE, SIG_IGN);
    const std::string& text = *setup.input;
    for (size_t done = 0; done < text.size();) {
      ssize_t wrote = write(in[1], text.data() + done, text.size() - done);
      if (wrote <= 0) break;
      done += size_t(wrote);
    }
    close(in[1]);
  }
  child.pid = pid;
  child.out_fd = out[0];
  child.err_fd = err[0];
  return child;
}

RunResult run_finish(const Running& child) {
  RunResult end;
  if (!child.started()) {
    end.how = "could not start the program";
    return end;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(child.timeout_seconds);
  pollfd fds[2] = {{child.out_fd, POLLIN, 0}, {child.err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&end.out, &end.err};
  int open_count = 2;
  bool timed_out = false;
  while (open_count > 0) {
    int ready = poll(fds, 2, milliseconds_left(deadline));
    if (ready == 0) {
      timed_out = true;
      kill(child.pid, SIGKILL);
      break;
    }
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, size_t(got));
      } else {  // end of file, or EIO from a terminal whose last writer has gone
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  waitpid(child.pid, &status, 0);
  if (timed_out) {
    end.how = "killed after " + std::to_string(child.timeout_seconds) + " s";
  } else if (WIFEXITED(status)) {
    end.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.how = std::string("killed by ") + strsignal(WTERMSIG(status));
  } else {
    end.how = "ended in an unknown way";
  }
  return end;
}

RunResult run_command(const std::vector<std::string>& argv, const RunSetup& setup) {
  return run_finish(run_start(argv, setup));
}

bool run_signal(const Running& child, int signal) {
  return child.started() && kill(child.pid, signal) == 0;
}

bool wait_for_growth(const std::string& folder, const std::string& file, size_t bytes,
                     const Running& child, int seconds) {
  int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return false;
  if (inotify_add_watch(fd, folder.c_str(), IN_MODIFY | IN_CREATE) < 0) {
    close(fd);
    return false;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  bool grown = false;
  for (;;) {
    struct stat st {};
    if (stat((folder + "/" + file).c_str(), &st) == 0 && size_t(st.st_size) > bytes) {
      grown = true;
      break;
    }
    // The child's output becomes readable when it reports (at its end) or closes it.
    pollfd fds[2] = {{fd, POLLIN, 0}, {child.out_fd, POLLIN, 0}};
    if (poll(fds, 2, milliseconds_left(deadline)) <= 0 || fds[1].revents != 0) break;
    char events[4096];
    if (read(fd, events, sizeof events) <= 0) break;
  }
  close(fd);
  return grown;
}

bool wait_until(const std::function<bool()>& done, int seconds, int step_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
  }
}

PrivateDisplay::PrivateDisplay(const std::string& screen) {
  // Xvfb picks a free display itself and writes its number to its standard output once it is
  // ready for clients.
  server_ = run_start({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"},
                      {.timeout_seconds = 3600});
  if (!server_.started()) return;
  std::string number;
  char c;
  while (read(server_.out_fd, &c, 1) == 1 && c != '\n') number += c;
  if (!number.empty()) name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() {
  if (!server_.started()) return;
  run_signal(server_, SIGTERM);
  run_finish(server_);
}

std::string PrivateDisplay::run(const std::vector<std::string>& argv) const {
  return run_command(argv, {.display = name_}).out;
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
