// The command line: any arguments (the input split at zero bytes), parsed by parse_options
// against a plain model of the option rules, and every argument through parse_time against a
// model of the time syntax in wide arithmetic (values held at the largest 32-bit count).
#include "app/options.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Folds only A to Z, whatever the locale; bytes above 127 and punctuation stay as they are.
std::string lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Seconds or minutes:seconds, a value past 32 bits held at 4294967295; else 0.
uint32_t model_time(const std::string& text) {
  const uint64_t most = 0xFFFFFFFFu;
  size_t at = 0;
  uint64_t first = 0;
  // Clamping after each digit keeps first within 32 bits, so the next first * 10 + 9 cannot
  // overflow 64 bits however long the digits run. No digits leave 0, so ":30" reads as 30.
  while (at < text.size() && is_digit(text[at]))
    first = std::min(first * 10 + uint64_t(text[at++] - '0'), most);
  uint64_t value = first;
  if (at < text.size() && text[at] == ':') {
    ++at;
    uint64_t second = 0;
    while (at < text.size() && is_digit(text[at]))
      second = std::min(second * 10 + uint64_t(text[at++] - '0'), most);
    // "1:30" gives 1 * 60 + 30 = 90; seconds above 59 are accepted, so "1:90" gives 150.
    value = std::min(first * 60 + second, most);
  }
  // Text left over makes the whole value 0: "90s" and "1:2:3" both give 0, not the part read so
  // far.
  return at == text.size() ? uint32_t(value) : 0;
}

struct ModelOptions {
  int record = 0;
  int record_arg = -1;  // argument index of the file name, -1: the default
  uint32_t flags = 0;
  uint32_t time = 0;
  uint32_t fade = 3;
  int no_idle = 0;
  int playlist_arg = -1;
  int playlist_given = 0;
};

ModelOptions model_options(const std::vector<std::string>& args) {
  const std::vector<std::string> words = {"/rec", "/fast", "/time", "/fade", "/noidle", "/play"};
  auto is_word = [&](const std::string& a) {
    for (const std::string& w : words) {
      if (lower(a) == w) return true;
    }
    return false;
  };
  ModelOptions m;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string a = lower(args[i]);
    const bool next = i + 1 < args.size();
    if (a == "/rec") {
      m.record = 1;
      // An option word is not taken as the file name: "/rec /fast" keeps the default name and
      // still sets the fast flag. Other text is taken, even an empty argument.
      if (next && !is_word(args[i + 1])) m.record_arg = int(++i);
    } else if (a == "/fast") {
      m.flags |= 1;
    } else if (a == "/time" || a == "/fade") {
      // Unlike /rec, these take the next argument whatever it is: "/time /fast" gives time 0 and
      // leaves the fast flag unset. As the last argument they change nothing, so fade stays 3,
      // while "/fade x" makes it 0.
      if (next) (a == "/time" ? m.time : m.fade) = model_time(args[++i]);
    } else if (a == "/noidle") {
      m.no_idle = 1;
    } else if (a == "/play") {
      if (next) {
        m.playlist_arg = int(++i);
        m.playlist_given = 1;
      }
    }
  }
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"corvandel"};
  std::string current;
  // The cap of 64 counts the program name; input past it is ignored.
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += char(data[i]);
    }
  }
  // The piece after the last zero byte counts even when empty, so an empty input still gives one
  // empty argument.
  if (args.size() < 64) args.push_back(current);
  std::vector<const char*> argv;
  // The pointers lead into the strings of args, so they are taken only once it is complete; a
  // later push_back could move the strings and leave them dangling.
  for (const std::string& a : args) argv.push_back(a.c_str());

  const Options o = parse_options(int(argv.size()), argv.data());
  const ModelOptions m = model_options(args);
  if (o.record != m.record || o.flags != m.flags || o.time != m.time || o.fade != m.fade ||
      o.no_idle != m.no_idle || o.playlist_given != m.playlist_given) {
    std::abort();
  }
  // Without a name the default is compared as text; with one, the result must match the argv entry
  // the model picked.
  if (m.record_arg < 0 ? std::string(o.record_file) != "DEMO.AVI"
                       : o.record_file != argv[size_t(m.record_arg)]) {
    std::abort();
  }
  if (m.playlist_arg < 0 ? std::string(o.playlist_file) != "DEMO.TXT"
                         : o.playlist_file != argv[size_t(m.playlist_arg)]) {
    std::abort();
  }
  for (const std::string& a : args) {
    if (parse_time(a.c_str()) != model_time(a)) std::abort();
  }
  return 0;
}
