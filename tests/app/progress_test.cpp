// The recording's progress line: its text, and the real program writing it only to a terminal
// on standard error, cleared at the end, with the report on standard output unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/progress.h"
#include "support/program_runner.h"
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

TEST(Progress, TheProgramShowsItOnATerminalOnly) {
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  // Paced to real time for a second: a few updates, without a speed. Unpaced and longer: the
  // speed as well; on one encoding thread, so that even a many-core machine takes several
  // update intervals over it (three minutes of show, more than a second of one core).
  // Standard output is a pipe; standard error a terminal (a pseudo-terminal) or a pipe.
  const std::vector<std::string> paced = program_argv({"/REC", "a.avi", "/TIME", "1"});
  const std::vector<std::string> fast = program_argv({"/REC", "b.avi", "/FAST", "/TIME", "180"});
  RunResult terminal = run_command(paced, {.folder = scratch.path(), .err_terminal = true});
  RunResult piped = run_command(paced, {.folder = scratch.path()});
  RunResult terminal_fast = run_command(fast, {.folder = scratch.path(),
                                               .environment = {{"CORVANDEL_RECORD_THREADS", "1"}},
                                               .err_terminal = true});
  for (const RunResult* r : {&terminal, &piped}) {
    EXPECT_EQ(r->exit_status, 0);
    EXPECT_EQ(r->out,
              "Trous de son (sous-alimentations) : 0\n"
              "Enregistrement a.avi : termine\n"
              "70 images, 1,00 s\n");
  }
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(terminal_fast.exit_status, 0);
  EXPECT_TRUE(terminal_fast.out.ends_with("12600 images, 180,00 s\n")) << terminal_fast.out;
  for (const RunResult* r : {&terminal, &terminal_fast}) {
    // Every update rewrites the one line; the last thing written clears it.
    EXPECT_EQ(r->err.rfind("\rEnregistrement : ", 0), 0u) << r->err;
    EXPECT_NE(r->err.find(" images, "), std::string::npos);
    EXPECT_TRUE(r->err.ends_with("\r\033[K")) << r->err;
    EXPECT_EQ(r->err.find('\n'), std::string::npos);
  }
  EXPECT_EQ(terminal.err.find(" (x"), std::string::npos) << terminal.err;
  EXPECT_NE(terminal_fast.err.find(" (x"), std::string::npos) << terminal_fast.err;
}
}  // namespace
