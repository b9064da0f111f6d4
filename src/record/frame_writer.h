// The recorder's seam: a writer turns the recorded frames into a file. Each kind of file is one
// row, a FrameWriter; the recorder takes the first row that wants the file's name, as start-up
// chooses a platform backend. The AVI (ZMBV and PCM through the encoding pipeline) takes every
// name; the WAV writer takes .wav, and the share-ready export .mp4, .webm, .flac and .opus. A new
// kind of file is a new row in FRAME_WRITERS (recorder.cpp), in front of the AVI's.
//
// Every call returns the writer's result: REC_OK, or its first failure with the system's error
// number or its own words. The recorder keeps the first failure it is given.
#pragma once
#include <cstdint>

#include "record/recorded_frame.h"
#include "record/recorder_status.h"

struct FrameWriter {
  const char* name;
  // True when this writer takes a file of this name.
  bool (*wants)(const char* file_name);
  // True when the file of this name is finished by seeking back into it (a header patched, a
  // second pass): a pipe or a terminal cannot take it, and the recorder refuses one at open.
  // Null: written front to back.
  bool (*needs_seek)(const char* file_name);
  // Takes the writer's buffers, creates the file and starts writing it; `threads`: the encoding
  // threads the recording may use.
  RecorderResult (*open)(const char* file_name, uint32_t threads);
  // One frame, after its fade.
  RecorderResult (*frame)(const RecordedFrame& f);
  // The next frame starts a chapter named `title` (UTF-8); null for a file without chapters.
  RecorderResult (*chapter)(const char* title);
  // Writes what is still queued and finishes the file. `frames_kept` holds the frames handed
  // over; a writer whose file keeps fewer lowers it.
  RecorderResult (*close)(uint32_t* frames_kept);
  // Closes the file as it stands and frees everything (after close, or in place of it).
  void (*release)();
};

extern const FrameWriter avi_frame_writer;     // record/encode_pipeline.cpp
extern const FrameWriter export_frame_writer;  // record/video_export.cpp
extern const FrameWriter wav_frame_writer;     // record/wav_writer.cpp
