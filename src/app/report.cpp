// The report at the end of the show and the show time written with a decimal comma.
#include "app/report.h"

#include "record/recorder_status.h"
#include "timer/tick_clock.h"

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
  std::fflush(out);
}
