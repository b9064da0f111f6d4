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

void recorder_keep(const RecorderResult& result) {
  if (recorder_result.status != REC_OK || result.status == REC_OK) return;
  recorder_result = result;
}

void recorder_fail(int code, int error_number) {
  if (recorder_result.status != REC_OK) return;
  recorder_result.status = code;
  recorder_result.error_number = error_number;
}

void recorder_fail_because(int code, const char* reason) {
  if (recorder_result.status != REC_OK) return;
  recorder_result.status = code;
  recorder_result.error_number = 0;
  std::snprintf(recorder_result.reason, sizeof recorder_result.reason, "%s", reason);
}

const char* recorder_failure_reason() {
  if (recorder_result.error_number != 0) return std::strerror(recorder_result.error_number);
  return recorder_result.reason[0] ? recorder_result.reason : nullptr;
}

int recorder_status_known(int status) {
  return status < REC_OK || status > REC_SIZE_LIMIT ? int(REC_WRITE_ERROR) : status;
}

const char* recorder_status_text(int status) { return STATUS_TEXTS[recorder_status_known(status)]; }
