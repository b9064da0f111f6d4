// Texts of the recorder's status codes, as the report prints them.
#include "record/recorder_status.h"

namespace {
constexpr const char* STATUS_TEXTS[] = {
    "termine",                                 // REC_OK
    "impossible de creer le fichier",          // REC_CANNOT_CREATE
    "memoire insuffisante",                    // REC_NO_MEMORY
    "erreur d'ecriture (disque plein ?)",      // REC_WRITE_ERROR
    "limite de 2 Go atteinte, fichier ferme",  // REC_SIZE_LIMIT
};
}  // namespace

const char* recorder_status_text(int status) {
  if (status < 0 || status > 4) status = REC_WRITE_ERROR;
  return STATUS_TEXTS[status];
}
