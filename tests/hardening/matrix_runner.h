// The failure matrix's machinery: what a case is (a playlist, the options, one fault, what the
// report, the exit status and the file must then be), running a case either as the built
// program or on the test double in a child of the test process, and checking its file against
// the AVI layout, ffmpeg and the same run without the fault.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// What goes wrong in a case.
enum class FaultKind {
  None,           // nothing goes wrong (an unwritable file name is given in the options)
  Allocation,     // one allocation fails (on the test double)
  SizeGuard,      // the 2 GB guard is lowered to `bytes` (on the test double)
  FileSizeLimit,  // the program may write at most `bytes` bytes into a file (RLIMIT_FSIZE)
  Signal,         // the program receives `signal` once the file has grown past `bytes`
  Escape,         // Escape is pressed in the program's window once the file has grown past `bytes`
  WindowClosed,   // another client destroys the program's window once the file is past `bytes`
  HangUp,         // the program's terminal (a pseudo-terminal, its standard error and controlling
                  // terminal; standard output a file) closes once the file is past `bytes`
  ReaderGone,     // standard output is a pipe whose reader has gone before the program starts
  SilentPipe,     // the playlist is a FIFO whose writer sends the case's playlist text, then
                  // holds it open with nothing more until the program ends
};

constexpr int ANY_SCENE = -1;

struct Fault {
  FaultKind kind = FaultKind::None;
  size_t bytes = 0;              // Allocation: its size; the other kinds: a file size
  int nth = 1;                   // Allocation: which one of that size fails, counted from 1
  int scene = ANY_SCENE;         // Allocation: counted only while this scene is the current one
  int signal = 0;                // Signal
  bool hang_up_ignored = false;  // HangUp: the program starts with SIGHUP ignored (nohup)
};

Fault no_fault();
// The nth allocation of `bytes` bytes, counted over the whole run or only while `scene` is the
// current scene (its set-up and its frames).
Fault allocation(size_t bytes, int nth, int scene = ANY_SCENE);
// The sample memory of one instrument, created by the opening scene.
Fault instrument_sample(int instrument);
Fault size_guard(size_t bytes);
Fault file_size_limit(size_t bytes);
Fault signal_after(int signal, size_t file_bytes);
Fault escape_after(size_t file_bytes);
Fault window_closed_after(size_t file_bytes);
Fault hang_up_after(size_t file_bytes, bool ignored = false);
Fault reader_gone();
Fault silent_playlist_pipe();

// What is checked of the recording file, as flags. "The baseline" is the same case run without
// its fault.
enum FileCheck : unsigned {
  NO_FILE = 0,              // no regular file is left under the recording's name
  PLAYABLE = 1u << 0,       // index, header and chunks agree, and ffmpeg decodes the file
                            // without a message to its last frame: as many frames as reported
  AS_WRITTEN = 1u << 1,     // a write error's file: the baseline's bytes up to where the
                            // writing failed, without index, the fields patched at close 0
  INDEX_CUT = 1u << 2,      // the index growth failed: the chunks indexed before it, and the
                            // last frame's video chunk in the file without an entry; ffmpeg
                            // decodes it without a message
  SAME_LENGTH = 1u << 3,    // as many frames as the baseline
  SAME_PICTURES = 1u << 4,  // the pictures of the baseline's first frames, as many as recorded
  OTHER_PICTURES = 1u << 5,
  SAME_SOUND = 1u << 6,  // the sound of the baseline's first frames
  OTHER_SOUND = 1u << 7,
  SAME_BYTES = 1u << 8,  // the baseline's file, byte for byte
  // The same case, fault included, recorded by one encoding thread: the same report and the
  // same file, byte for byte.
  SAME_AS_ONE_THREAD = 1u << 9,
};

struct Expect {
  // The whole standard output. "{F}" stands for the frames line ("141 images, 2,01 s"), whose
  // count the file decides (see FileCheck); "" when nothing may be printed.
  std::string report;
  int exit_status;
  unsigned file;  // FileCheck flags
  // The whole standard error of the built program ("" when nothing may be said). Runs on the
  // test double leave it to the test process's own standard error.
  std::string err = "";
};

struct FailureCase {
  const char* name;                  // the test's name: letters, digits and underscores
  const char* playlist;              // the playlist file's text, given with /PLAY; null: no /PLAY
  std::vector<std::string> options;  // after the program name; /REC names the file
  Fault fault;
  Expect expect;
  bool card = false;  // on the test double: an audio device that opens (a card)
  // The recording's encoding threads (CORVANDEL_RECORD_THREADS); null: as the machine gives.
  const char* threads = nullptr;
};

// GoogleTest names a case by its name.
inline void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Runs the case and checks it; failures are reported through GoogleTest.
void run_failure_case(const FailureCase& c);
