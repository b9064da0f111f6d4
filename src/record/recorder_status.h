// The recorder's status codes with the texts the report prints for them.
#pragma once

enum RecorderStatus : int {
  REC_OK = 0,            // finished normally
  REC_CANNOT_CREATE = 1,  // the file cannot be created
  REC_NO_MEMORY = 2,      // a buffer or the index could not be allocated
  REC_WRITE_ERROR = 3,    // a write, seek or flush failed
  REC_SIZE_LIMIT = 4,     // the file passed the size guard and was closed
};

// The report's text for a status; codes outside 0..4 read as a write error.
const char* recorder_status_text(int status);
