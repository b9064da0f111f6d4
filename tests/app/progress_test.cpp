// The recording's progress line: its text, and the real program writing it only to a terminal
// on standard error, cleared at the end, with the report on standard output unchanged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/progress.h"
#include "support/record_support.h"

namespace {
TEST(Progress, LineText) {
  struct Case {
    uint32_t frames;
    uint64_t wall_ms;
    bool fast;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, false, "Enregistrement : 0 images, 0,00 s"},
      {141, 2000, false, "Enregistrement : 141 images, 2,01 s"},
      {700, 1000, true, "Enregistrement : 700 images, 10,00 s (x10,0)"},
      {26695, 4000, true, "Enregistrement : 26695 images, 381,35 s (x95,3)"},
      {35, 1000, true, "Enregistrement : 35 images, 0,50 s (x0,5)"},
      {35, 0, true, "Enregistrement : 35 images, 0,50 s"},  // no time has passed yet
  };
  for (const Case& c : cases) {
    char line[96];
    progress_format(line, sizeof line, c.frames, c.wall_ms, c.fast);
    EXPECT_STREQ(line, c.text);
  }
}

TEST(Progress, NothingUnlessStandardErrorIsATerminal) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  progress_begin(file, true);
  progress_update(70);
  progress_end();
  EXPECT_EQ(std::ftell(file), 0);
  std::fclose(file);
}

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Runs the program in `dir` with standard output to a pipe and standard error to a terminal
// (a pseudo-terminal) or, with `tty` false, to a pipe.
ProgramRun run_program(const std::string& dir, bool tty, const char* const* args) {
  ProgramRun run;
  int out_pipe[2];
  int err_master = -1, err_slave = -1;
  if (pipe(out_pipe) != 0) return run;
  if (tty) {
    if (openpty(&err_master, &err_slave, nullptr, nullptr, nullptr) != 0) return run;
  } else {
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return run;
    err_master = err_pipe[0];
    err_slave = err_pipe[1];
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_slave, 2);
    close(out_pipe[0]);
    close(err_master);
    if (chdir(dir.c_str()) != 0) _exit(126);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execv(args[0], const_cast<char* const*>(args));
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_slave);
  const int status = child_collect(pid, out_pipe[0], err_master, run.out, run.err);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(Progress, TheProgramShowsItOnATerminalOnly) {
  const char* bin = std::getenv("CORVANDEL_BIN");
  ASSERT_NE(bin, nullptr);
  char dir_template[] = "/tmp/corvandel-progress-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  // Paced to real time for a second: a few updates, without a speed. Unpaced and longer: the
  // speed as well.
  const char* paced[] = {bin, "/REC", "a.avi", "/TIME", "1", nullptr};
  const char* fast[] = {bin, "/REC", "b.avi", "/FAST", "/TIME", "60", nullptr};
  ProgramRun terminal = run_program(dir, true, paced);
  ProgramRun piped = run_program(dir, false, paced);
  ProgramRun terminal_fast = run_program(dir, true, fast);
  for (const ProgramRun* r : {&terminal, &piped}) {
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->out,
              "Trous de son (sous-alimentations) : 0\n"
              "Enregistrement a.avi : termine\n"
              "70 images, 1,00 s\n");
  }
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(terminal_fast.status, 0);
  EXPECT_TRUE(terminal_fast.out.ends_with("4200 images, 60,00 s\n")) << terminal_fast.out;
  for (const ProgramRun* r : {&terminal, &terminal_fast}) {
    // Every update rewrites the one line; the last thing written clears it.
    EXPECT_EQ(r->err.rfind("\rEnregistrement : ", 0), 0u) << r->err;
    EXPECT_NE(r->err.find(" images, "), std::string::npos);
    EXPECT_TRUE(r->err.ends_with("\r\033[K")) << r->err;
    EXPECT_EQ(r->err.find('\n'), std::string::npos);
  }
  EXPECT_EQ(terminal.err.find(" (x"), std::string::npos) << terminal.err;
  EXPECT_NE(terminal_fast.err.find(" (x"), std::string::npos) << terminal_fast.err;
  std::system(("rm -rf '" + dir + "'").c_str());
}
}  // namespace
