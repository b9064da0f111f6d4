// The Recorder: what each recorded frame holds and when it is taken (the captured picture and
// its palette, the closing fade of picture and sound, the 315 samples of the Tick), the pacing
// to real time, the time limit, the frame count and the status. Start-up opens it, the main loop
// calls recorder_frame once per pass, shutdown closes it; presentation hands it each shown
// picture through post_present_hook.
//
// The writer behind it is a row of a table (record/frame_writer.h: open, frame, close), chosen
// by the file's name: each frame goes out as a RecordedFrame (picture, palette, fade, audio).
// The AVI writer (record/encode_pipeline, record/avi_writer: ZMBV, chunks, index, size guard)
// takes every name but those ending in .wav, which go to the WAV writer (record/wav_writer), and
// .mp4, .webm, .flac or .opus, which go to the share-ready export (record/video_export). Writers
// return their results; the recorder keeps the first failure. The files that have chapters get
// one per playlist entry.
// The pacing, the limits, the fade, the count, the progress and the report stay here, shared by
// every writer.
// Before anything is written the recorder looks at the name (platform/host_lock.h): a pipe or a
// terminal is refused for a writer whose file is finished by seeking back (its row's
// needs_seek), and a regular file is claimed with an advisory lock, so that a second recording
// of the same name is refused. Over an existing file the writer opens at the first frame, so a
// recording that ends before it leaves the file as it was; a file the recording created and
// ended with no frame is removed.
#pragma once
#include <cstdint>

#include "platform/host_lock.h"
#include "record/frame_writer.h"
#include "record/recorder_status.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

constexpr uint32_t RECORDER_FAST = 1;  // flag bit 0 (/FAST): no pacing

// One instance, `recorder`; every field is 0 or null while closed.
struct Recorder {
  bool open;
  const FrameWriter* writer;  // the writer the file's name chose (null before the first open)
  // Over an existing file, the writer opens it when the first frame is ready: until then the
  // file is as it was, and a recording that ends before it leaves it so. The claim (an advisory
  // lock on a regular file) is held from recorder_open to the end.
  int writer_open;
  int claim_kept_file;  // the name held a regular file before: the writer opens at the first frame
  HostFileClaim claim;
  char file_name[4096];
  uint32_t flags;
  uint32_t threads;  // encoding threads of this recording (1: the recorder's own)
  // The picture to record: what presentation showed last, and the palettes to convert it with.
  uint8_t* capture_frame;
  uint8_t capture_palette[PALETTE_BYTES];
  uint8_t step_palette[PALETTE_BYTES];
  bool capture_pending;
  // The palette and fade of the frame handed over last, to tell a repeated frame.
  uint8_t last_palette[PALETTE_BYTES];
  uint32_t last_fade;
  int16_t* audio;            // one Tick of sound
  uint32_t frames_recorded;  // frames handed to the writer
  uint32_t frames_kept;      // at close: the frames the file holds
  uint32_t open_tick;
  uint32_t time_limit;     // frames, 0 = none
  uint32_t fade_length;    // frames
  uint32_t threads_asked;  // tests: 0 = as pipeline_threads_wanted says
  int reached_limit;       // the last frame /TIME asks for was handed over
  int untouched;           // at close: RECORDER_UNTOUCHED_* (no frame was ever ready)
  const char* chapter;     // the chapter the next frame starts, null for none
};

// What a recording closed before its first frame left under its name.
constexpr int RECORDER_UNTOUCHED_NONE = 0;     // a frame was ready (or an open failed)
constexpr int RECORDER_UNTOUCHED_KEPT = 1;     // the file that was there is as it was
constexpr int RECORDER_UNTOUCHED_REMOVED = 2;  // there was none, and none is left

extern Recorder recorder;

void recorder_set_limits(uint32_t time_limit, uint32_t fade_length);
int recorder_open(const char* name, uint32_t flags);
void recorder_frame();
void recorder_close();
int recorder_status();
// The errno of the failed system call that set a non-zero status; 0 when none did (no error,
// the size guard, an allocation).
int recorder_error_number();
// After close: RECORDER_UNTOUCHED_* for the recording's file.
int recorder_untouched();
// After close: the recording reached its last frame (the /TIME limit): a stop that came
// later did not cut it short.
bool recorder_reached_limit();
// Frames recorded: while open, those taken so far; once closed, those the file holds.
uint32_t recorder_frames();
void recorder_capture();  // post_present_hook while recording
// The recording begins here, after the show ran forward unrecorded: its first frame is
// `picture` (the one shown last) in the palette of the pass before, and pacing counts from now.
void recorder_begin_here(const uint8_t* picture);
// The chapter the next recorded frame starts (a static title), null when it starts none.
void recorder_set_chapter(const char* title);

// Gain of the closing audio fade at an absolute sample index: 65536 = unchanged, 0 = silence.
uint32_t audio_fade_gain(uint32_t sample);
// The video fade factor of the next frame: 256 = unchanged, 0 = black.
uint32_t recorder_fade_factor();

// Tests: the AVI's size guard in bytes (RECORDER_SIZE_GUARD at reset).
void recorder_set_size_guard(uint64_t bytes);
// Tests: the encoding threads of the next recordings (0: CORVANDEL_RECORD_THREADS or the cores).
void recorder_set_threads(uint32_t threads);
// Tests: closes without finishing the file, frees everything, clears every field but the
// setting of recorder_set_threads.
void recorder_reset();
