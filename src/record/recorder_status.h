// The recorder's status codes with the texts the report prints for them, and the result of a
// recording: the first error met and the system's error number behind it. The recorder, the
// AVI writer and its encoding pipeline set it; the report reads it.
#pragma once

enum RecorderStatus : int {
  REC_OK = 0,             // finished normally
  REC_CANNOT_CREATE = 1,  // the file cannot be created
  REC_NO_MEMORY = 2,      // a buffer or the index could not be allocated
  REC_WRITE_ERROR = 3,    // a write, seek or flush failed
  REC_SIZE_LIMIT = 4,     // the file passed the size guard and was closed
};

// One instance, `recorder_result`, written only by the recorder, on the thread that drives it;
// the writers return theirs.
struct RecorderResult {
  int status;        // RecorderStatus; the first error wins
  int error_number;  // errno of the failed call that set `status`; 0 when no call failed
  char reason[192];  // the writer's own words for a failure no error number tells ("" if none)
};

extern RecorderResult recorder_result;

// A result told by its status and the system's error number behind it (0: none).
inline RecorderResult recorder_result_of(int status, int error_number = 0) {
  RecorderResult result{};
  result.status = status;
  result.error_number = error_number;
  return result;
}
// A result told in the writer's own words.
RecorderResult recorder_result_because(int status, const char* reason);

// Keeps `result` in `kept` unless `kept` holds a failure already (REC_OK keeps nothing): the
// first failure wins. Each writer keeps its own this way, and the recorder the recording's.
void result_keep_first(RecorderResult& kept, const RecorderResult& result);
// Keeps a writer's result as the recording's (result_keep_first on recorder_result).
void recorder_keep(const RecorderResult& result);
// Why the recording failed, in the system's words (the error number) or the writer's; null
// when neither tells.
const char* recorder_failure_reason();

// A status as the report knows it: codes outside REC_OK..REC_SIZE_LIMIT read as a write error.
int recorder_status_known(int status);
// The report's text for a status (through recorder_status_known).
const char* recorder_status_text(int status);
