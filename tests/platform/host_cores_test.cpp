// The cores the process may use, as the affinity mask says, and the encoding threads' default
// taken from them: the test narrows its own thread's mask, which is what a process started
// under `taskset -c` has on every thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host_cores.h"
#include "record/encode_pipeline.h"

#if defined(__linux__)
#include <sched.h>

namespace {
// Restores the thread's mask and the environment variable however the test ends.
struct MaskGuard {
  cpu_set_t saved;
  std::string threads_variable;
  bool had_variable = false;
  MaskGuard() {
    CPU_ZERO(&saved);
    EXPECT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    if (const char* v = std::getenv("CORVANDEL_RECORD_THREADS")) {
      had_variable = true;
      threads_variable = v;
    }
    unsetenv("CORVANDEL_RECORD_THREADS");
  }
  ~MaskGuard() {
    sched_setaffinity(0, sizeof saved, &saved);
    if (had_variable) setenv("CORVANDEL_RECORD_THREADS", threads_variable.c_str(), 1);
  }
};

std::vector<int> allowed_cpus(const cpu_set_t& set) {
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}
}  // namespace

TEST(HostCores, FollowTheAffinityMaskNotTheMachine) {
  MaskGuard guard;
  std::vector<int> cpus = allowed_cpus(guard.saved);
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(host_usable_cores(), uint32_t(cpus.size()));

  // One core, then two, then three where the mask allows them; the default follows each.
  for (size_t want : {size_t(1), size_t(2), size_t(3)}) {
    if (want > cpus.size()) break;
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    for (size_t i = 0; i < want; ++i) CPU_SET(cpus[cpus.size() - 1 - i], &narrow);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
    EXPECT_EQ(host_usable_cores(), uint32_t(want)) << want << " cores allowed";
    EXPECT_EQ(pipeline_threads_wanted(), uint32_t(want)) << want << " cores allowed";
  }
}

TEST(HostCores, TheVariableStillOverridesTheMask) {
  MaskGuard guard;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(allowed_cpus(guard.saved).front(), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  setenv("CORVANDEL_RECORD_THREADS", "3", 1);
  EXPECT_EQ(pipeline_threads_wanted(), 3u);
  setenv("CORVANDEL_RECORD_THREADS", "0", 1);  // out of range: the mask decides
  EXPECT_EQ(pipeline_threads_wanted(), 1u);
  unsetenv("CORVANDEL_RECORD_THREADS");
}
#endif

TEST(HostCores, AtLeastOne) { EXPECT_GE(host_usable_cores(), 1u); }
