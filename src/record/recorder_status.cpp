// Texts of the recorder's status codes, as the report prints them, and the recording's result.
#include "record/recorder_status.h"

#include <cstdio>
#include <cstring>

RecorderResult recorder_result;

namespace {
// Indexed by RecorderStatus.
constexpr const char* STATUS_TEXTS[] = {
    "termine",                                 // REC_OK
    "impossible de creer le fichier",          // REC_CANNOT_CREATE
    "memoire insuffisante",                    // REC_NO_MEMORY
    "erreur d'ecriture (disque plein ?)",      // REC_WRITE_ERROR
    "limite de 2 Go atteinte, fichier ferme",  // REC_SIZE_LIMIT
};
}  // namespace

RecorderResult recorder_result_because(int status, const char* reason) {
  RecorderResult result = recorder_result_of(status);
  std::snprintf(result.reason, sizeof result.reason, "%s", reason);
  return result;
}

void result_keep_first(RecorderResult& kept, const RecorderResult& result) {
  if (kept.status != REC_OK || result.status == REC_OK) return;
  kept = result;
}

void recorder_keep(const RecorderResult& result) { result_keep_first(recorder_result, result); }

const char* recorder_failure_reason() {
  if (recorder_result.error_number != 0) return std::strerror(recorder_result.error_number);
  return recorder_result.reason[0] ? recorder_result.reason : nullptr;
}

int recorder_status_known(int status) {
  return status < REC_OK || status > REC_SIZE_LIMIT ? int(REC_WRITE_ERROR) : status;
}

const char* recorder_status_text(int status) { return STATUS_TEXTS[recorder_status_known(status)]; }
