// The report at the end of the show and the show time written with a decimal comma.
#include "app/report.h"

#include <cerrno>
#include <cstring>

#include "record/recorder_status.h"
#include "timer/tick_clock.h"

namespace {
int report_output_error = 0;  // the error number of the report's own failed flush
}  // namespace

SecondsText seconds_text(unsigned long ticks) {
  SecondsText s;
  std::snprintf(s.text, sizeof s.text, "%lu,%02lu", ticks / TICKS_PER_SECOND,
                (ticks % TICKS_PER_SECOND) * 100 / TICKS_PER_SECOND);
  return s;
}

void report_print(FILE* out, const Report& r) {
  std::fprintf(out, "Trous de son (sous-alimentations) : %lu\n", r.underruns);
  if (r.playlist_ignored > 0) {
    std::fprintf(out, "%s : %d ligne(s) ignoree(s) (scene absente de demo.exe)\n", r.playlist_file,
                 r.playlist_ignored);
  }
  if (r.recorded) {
    std::fprintf(out, "Enregistrement %s : %s\n", r.record_file,
                 recorder_status_text(r.record_status));
    std::fprintf(out, "%lu images, %s s\n", r.frames, seconds_text(r.frames).text);
  }
  errno = 0;
  if (std::fflush(out) != 0) report_output_error = errno;
}

int report_output_status(FILE* out, int status) {
  errno = 0;
  const bool flushed = std::fflush(out) == 0;
  const int error = flushed ? report_output_error : errno;
  report_output_error = 0;
  if (flushed && !std::ferror(out)) return status;
  std::fprintf(stderr, "corvandel: write error on standard output: %s\n",
               error != 0 ? std::strerror(error) : "the output refused the text");
  return 1;
}
