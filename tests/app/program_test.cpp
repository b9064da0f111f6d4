// The program as a user runs it: without a display, and in a real window under Xvfb where
// Escape ends the show with the report and exit status 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/version.h"

namespace {
std::string program() {
  const char* bin = std::getenv("CORVANDEL_BIN");
  return bin ? bin : "";
}

struct Result {
  int status;
  std::string out;
};

Result run_shell(const std::string& command) {
  Result r{-1, ""};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 512> buffer;
  while (size_t n = fread(buffer.data(), 1, buffer.size(), p)) r.out.append(buffer.data(), n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool have(const char* tool) {
  return run_shell(std::string("command -v ") + tool + " >/dev/null 2>&1").status == 0;
}

TEST(Program, PlaybackWithoutADisplaySaysSoAndFails) {
  ASSERT_FALSE(program().empty()) << "CORVANDEL_BIN is not set";
  Result r = run_shell("cd /tmp && env -u DISPLAY -u WAYLAND_DISPLAY '" + program() +
                       "' 2>&1 >/dev/null; echo \"exit=$?\"");
  EXPECT_NE(r.out.find("/REC"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("exit=1"), std::string::npos) << r.out;
  // Exactly one line of explanation and nothing on standard output.
  Result out =
      run_shell("cd /tmp && env -u DISPLAY -u WAYLAND_DISPLAY '" + program() + "' 2>/dev/null");
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);  // the line and exit=
}

// --help and --version answer on standard output with status 0 and start nothing: no window is
// asked for (there is no display here, which would otherwise fail) and no file is written.
TEST(Program, HelpAndVersionAnswerAndStartNothing) {
  ASSERT_FALSE(program().empty());
  const char* version = CORVANDEL_VERSION;
  struct Case {
    const char* args;
    std::string starts;  // the beginning of standard output
  };
  const Case cases[] = {
      {"--help", "usage: corvandel [/REC [file]]"},
      {"-h", "usage: corvandel [/REC [file]]"},
      {"/REC x.avi /FAST --help", "usage: corvandel [/REC [file]]"},
      {"--version", std::string("corvandel ") + version + " (built "},
      {"/rec --version --help", std::string("corvandel ") + version + " (built "},
  };
  for (const Case& c : cases) {
    Result r = run_shell("d=$(mktemp -d) && cd $d && env -u DISPLAY -u WAYLAND_DISPLAY '" +
                         program() + "' " + c.args + " 2>stderr.txt; echo \"exit=$?\"; " +
                         "[ -s stderr.txt ] && cat stderr.txt; ls; cd / && rm -rf $d");
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << c.args << ": " << r.out;
    // Nothing on standard error and no recording: the directory holds only stderr.txt.
    EXPECT_TRUE(r.out.ends_with("\nexit=0\nstderr.txt\n")) << c.args << ": " << r.out;
  }
  Result help = run_shell("'" + program() + "' --help");
  for (const char* word : {"/REC", "/FAST", "/TIME", "/FADE", "/NOIDLE", "/PLAY", "BLASTER",
                           "DEMO.AVI", "standard output", "Exit status", "Space", "F12"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

TEST(Program, EscapeEndsTheShowInAWindow) {
  if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are not installed";
  ASSERT_FALSE(program().empty());
  // A private X server; the show in it; wait for its window, press Escape, collect the report.
  std::string script =
      // Xvfb picks a free display itself and writes its number once it is ready.
      "set -u; f=/tmp/corvandel-display-$$; Xvfb -displayfd 3 -screen 0 1400x1100x24 "
      "-nolisten tcp 3>$f >/dev/null 2>&1 & x=$!; "
      "n=; for i in $(seq 100); do n=$(cat $f 2>/dev/null); [ -n \"$n\" ] && break; "
      "sleep 0.1; done; rm -f $f; d=:$n; "
      // The X and D-Bus client libraries keep allocations until exit; leaks of the program
      // itself are checked by the headless runs.
      "cd /tmp && DISPLAY=$d SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" +
      program() +
      "' /PLAY /nonexistent "
      "> /tmp/corvandel-window-$$.out 2>/tmp/corvandel-window-$$.err & p=$!; "
      "w=; for i in $(seq 100); do w=$(DISPLAY=$d xdotool search --name CORVANDEL 2>/dev/null "
      "| head -1); [ -n \"$w\" ] && break; sleep 0.1; done; "
      "echo \"geometry=$(DISPLAY=$d xdotool getwindowgeometry $w | grep Geometry)\"; "
      "echo \"title=$(DISPLAY=$d xdotool getwindowname $w)\"; "
      "sleep 0.5; DISPLAY=$d xdotool key --window $w Escape; "
      "for i in $(seq 100); do kill -0 $p 2>/dev/null || break; sleep 0.1; done; "
      "kill $p 2>/dev/null; wait $p; echo \"exit=$?\"; cat /tmp/corvandel-window-$$.out; "
      "echo \"stderr: $(cat /tmp/corvandel-window-$$.err)\"; "
      "rm -f /tmp/corvandel-window-$$.out /tmp/corvandel-window-$$.err; kill $x; "
      "wait $x 2>/dev/null; true";
  Result r = run_shell("bash -c '" + [&] {
    std::string quoted;
    for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted;
  }() + "'");
  EXPECT_NE(r.out.find("Geometry: 1280x960"), std::string::npos) << r.out;
  const char* version = CORVANDEL_VERSION;
  EXPECT_NE(r.out.find(std::string("title=CORVANDEL ") + version + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("exit=0\nTrous de son (sous-alimentations) : "), std::string::npos) << r.out;
}
}  // namespace
