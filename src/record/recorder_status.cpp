// Texts of the recorder's status codes, as the report prints them.
#include "record/recorder_status.h"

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

int recorder_status_known(int status) {
  return status < REC_OK || status > REC_SIZE_LIMIT ? int(REC_WRITE_ERROR) : status;
}

const char* recorder_status_text(int status) { return STATUS_TEXTS[recorder_status_known(status)]; }
