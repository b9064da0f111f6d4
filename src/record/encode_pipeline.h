// The encoding pipeline of an AVI recording: each recorded frame (picture, palette, fade and
// sound) is encoded by ZMBV and handed to the AVI writer in order. With no worker the recorder's
// thread encodes each frame straight into the file; with workers, frames are queued in batches
// of PIPELINE_BATCH_FRAMES that worker threads encode into memory while the show goes on, and
// the recorder's thread writes the finished batches in order. The file is the same either way.
// The recorder opens, feeds and closes it.
#pragma once
#include <cstdint>

#include "record/recorded_frame.h"
#include "record/zmbv.h"

constexpr uint32_t PIPELINE_BATCH_FRAMES = 20;  // a batch never spans a key frame
constexpr uint32_t PIPELINE_MAX_WORKERS = 8;    // bounds the memory of the queue
// A batch's pictures (the frame before it, then one per frame) and its encoded frames.
constexpr uint32_t PIPELINE_BATCH_PICTURE_BYTES = (PIPELINE_BATCH_FRAMES + 1) * FRAME_BYTES;
constexpr uint32_t PIPELINE_BATCH_OUT_BYTES = PIPELINE_BATCH_FRAMES * ZMBV_FRAME_BYTES_MAX;
static_assert(ZMBV_KEY_INTERVAL % PIPELINE_BATCH_FRAMES == 0,
              "key frames start batches, which then need no frame before them");

// The number of encoding threads a recording uses: CORVANDEL_RECORD_THREADS when it holds a
// number from 1 to 8, else the machine's cores; 1 means the recorder's own thread alone.
uint32_t pipeline_threads_wanted();

// Allocates the encoders and, with `threads` > 1, the batches for that many worker threads.
// REC_OK or REC_NO_MEMORY. Threads start with pipeline_start.
int pipeline_open(uint32_t threads);
// Starts the workers (after the file exists); when none can start, encodes on the caller's
// thread.
void pipeline_start();
// Takes the next frame: encodes and writes it now, or queues it and writes the finished batches.
// The AVI file's status.
int pipeline_frame(const RecordedFrame& f);
// Writes every frame still queued, waiting for the workers (only drops them once the recording
// has stopped on an error).
void pipeline_finish();
// Stops the workers and frees everything.
void pipeline_close();
// Worker threads running (0: the recorder's thread encodes).
uint32_t pipeline_workers();
