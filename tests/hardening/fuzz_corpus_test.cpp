// Every input in a fuzz target's corpus (fuzz/corpus/<target>/: the seeds, and any finding kept
// there once fixed) goes through that target as the fuzzer runs it, with the target's model
// checks, in the ordinary build and under the sanitizers. A failing input ends the test
// program (the target aborts), naming nothing; run the target in build/fuzz on it to see why.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/record_support.h"

extern "C" int fuzz_blaster_input(const uint8_t* data, size_t size);
extern "C" int fuzz_options_input(const uint8_t* data, size_t size);
extern "C" int fuzz_playlist_input(const uint8_t* data, size_t size);
extern "C" int fuzz_text_input(const uint8_t* data, size_t size);

namespace {
struct Target {
  const char* name;
  int (*input)(const uint8_t* data, size_t size);
};

const Target TARGETS[] = {
    {"blaster", fuzz_blaster_input},
    {"options", fuzz_options_input},
    {"playlist", fuzz_playlist_input},
    {"text", fuzz_text_input},
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class FuzzCorpus : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EveryInputPassesTheTarget) {
  const std::filesystem::path folder =
      std::filesystem::path(CORVANDEL_FUZZ_CORPUS) / GetParam().name;
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    const std::vector<uint8_t> bytes = record_read_file(entry.path().string());
    EXPECT_EQ(GetParam().input(bytes.data(), bytes.size()), 0);
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "an empty corpus";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(TARGETS),
                         [](const ::testing::TestParamInfo<Target>& row) {
                           return std::string(row.param.name);
                         });
}  // namespace
