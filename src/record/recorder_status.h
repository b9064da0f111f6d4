// The recorder's status codes with the texts the report prints for them.
#pragma once

enum RecorderStatus : int {
  REC_OK = 0,            // finished normally
  REC_CANNOT_CREATE = 1,  // the file cannot be created
  REC_NO_MEMORY = 2,      // a buffer or the index could not be allocated
  REC_WRITE_ERROR = 3,    // a write, seek or flush failed
  REC_SIZE_LIMIT = 4,     // the file passed the size guard and was closed
};

// A status as the report knows it: codes outside REC_OK..REC_SIZE_LIMIT read as a write error.
int recorder_status_known(int status);
// The report's text for a status (through recorder_status_known).
const char* recorder_status_text(int status);
