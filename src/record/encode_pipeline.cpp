// The encoding pipeline: batches of recorded frames encoded by worker threads into memory and
// written in order by the recorder's thread, or each frame encoded straight into the file.
#include "record/encode_pipeline.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/alloc.h"
#include "platform/host_cores.h"
#include "platform/worker_thread.h"
#include "record/avi_writer.h"
#include "record/deflate.h"
#include "record/frame_writer.h"

namespace {
constexpr uint32_t B = PIPELINE_BATCH_FRAMES;
constexpr uint32_t SPARE_BATCHES = 2;  // one being filled, one finished and waiting to be written
static_assert(AVI_VIDEO_PIECE_BYTES == DEFLATE_BUFFER_BYTES,
              "a frame encoded in memory is written in the pieces the encoder writes the file in");

enum BatchState : int { BATCH_FREE, BATCH_READY, BATCH_ENCODING, BATCH_DONE };

// Up to B consecutive frames. Picture and palette slot 0 hold the frame before the first (when
// the first is no key frame); slot i + 1 holds frame i (its picture only when it is no repeat,
// or the first or last of the batch).
struct EncodeBatch {
  int state;       // BatchState, changed under the pipeline's lock
  uint32_t first;  // number of the first frame
  uint32_t count;
  uint8_t* pixels;    // (B + 1) x FRAME_BYTES
  uint8_t* palettes;  // (B + 1) x PALETTE_BYTES
  uint32_t fades[B + 1];
  bool repeats[B];
  int16_t* audio;          // B x AUDIO_SAMPLES_PER_FRAME
  uint8_t* out;            // the encoded frames, one after the other
  uint32_t out_at[B + 1];  // frame i is out[out_at[i] .. out_at[i + 1])
};

struct EncodePipeline {
  uint32_t threads;                            // asked for at open
  uint32_t workers;                            // running
  ZmbvEncoder encoders[PIPELINE_MAX_WORKERS];  // encoder 0 alone without workers
  WorkerThread worker_threads[PIPELINE_MAX_WORKERS];
  EncodeBatch* batches;
  uint32_t batch_count;
  uint32_t frames_put;
  uint32_t fill_seq;    // the batch being filled, or the next one to fill
  uint32_t encode_seq;  // the next batch a worker takes
  uint32_t write_seq;   // the oldest batch not yet written
  bool filling;
  bool quit;  // under the lock: workers end
};

EncodePipeline pipeline;
std::mutex pipeline_lock;
std::condition_variable work_ready;  // a batch to encode, or quit
std::condition_variable batch_done;
std::atomic<bool> pipeline_cancel{false};  // the recording stopped: queued frames are not needed

thread_local uint8_t* sink_at;  // a worker's place in its batch's output

void sink_to_memory(const uint8_t* bytes, size_t count) {
  std::memcpy(sink_at, bytes, count);
  sink_at += count;
}

void sink_to_file(const uint8_t* bytes, size_t count) { avi_write(bytes, count); }

bool key_frame(uint32_t number) { return number % ZMBV_KEY_INTERVAL == 0; }

EncodeBatch& batch(uint32_t seq) { return pipeline.batches[seq % pipeline.batch_count]; }
int state_of(const EncodeBatch& b) {
  std::lock_guard<std::mutex> hold(pipeline_lock);
  return b.state;
}
uint8_t* batch_pixels(EncodeBatch& b, uint32_t slot) { return b.pixels + slot * FRAME_BYTES; }
uint8_t* batch_palette(EncodeBatch& b, uint32_t slot) { return b.palettes + slot * PALETTE_BYTES; }
int16_t* batch_audio(EncodeBatch& b, uint32_t i) { return b.audio + i * AUDIO_SAMPLES_PER_FRAME; }

void encode_batch(ZmbvEncoder& e, EncodeBatch& b) {
  e.has_previous = 0;
  if (!key_frame(b.first)) {
    zmbv_encoder_prime(e, batch_pixels(b, 0), batch_palette(b, 0), b.fades[0]);
  }
  b.out_at[0] = 0;
  for (uint32_t i = 0; i < b.count; ++i) {
    sink_at = b.out + b.out_at[i];
    if (!pipeline_cancel.load(std::memory_order_relaxed)) {
      zmbv_encode_frame(e, batch_pixels(b, i + 1), batch_palette(b, i + 1), b.fades[i + 1],
                        b.repeats[i], key_frame(b.first + i));
    }
    b.out_at[i + 1] = uint32_t(sink_at - b.out);
  }
}

void* worker_main(void* context) {
  ZmbvEncoder& e = *static_cast<ZmbvEncoder*>(context);
  deflate_reset(sink_to_memory);
  for (;;) {
    EncodeBatch* b = nullptr;
    {
      std::unique_lock<std::mutex> hold(pipeline_lock);
      work_ready.wait(hold,
                      [] { return pipeline.quit || pipeline.encode_seq != pipeline.fill_seq; });
      if (pipeline.encode_seq == pipeline.fill_seq) return nullptr;  // quit, nothing left
      b = &batch(pipeline.encode_seq++);
      b->state = BATCH_ENCODING;
    }
    encode_batch(e, *b);
    {
      std::lock_guard<std::mutex> hold(pipeline_lock);
      b->state = BATCH_DONE;
    }
    batch_done.notify_all();
  }
}

// The bytes of a frame encoded in memory, written as the encoder would have written them.
struct StoredFrame {
  const uint8_t* bytes;
  uint32_t size;
};

void emit_stored(void* context) {
  const StoredFrame& s = *static_cast<const StoredFrame*>(context);
  for (uint32_t at = 0; at < s.size; at += AVI_VIDEO_PIECE_BYTES) {
    uint32_t left = s.size - at;
    avi_write(s.bytes + at, left < AVI_VIDEO_PIECE_BYTES ? left : AVI_VIDEO_PIECE_BYTES);
  }
}

struct InlineFrame {
  const RecordedFrame* frame;
  bool key;
};

void emit_inline(void* context) {
  const InlineFrame& i = *static_cast<const InlineFrame*>(context);
  zmbv_encode_frame(pipeline.encoders[0], i.frame->pixels, i.frame->palette, i.frame->fade,
                    i.frame->repeat, i.key);
}

void write_batch(EncodeBatch& b) {
  for (uint32_t i = 0; i < b.count && avi_status() == REC_OK; ++i) {
    StoredFrame s{b.out + b.out_at[i], b.out_at[i + 1] - b.out_at[i]};
    avi_write_frame(key_frame(b.first + i), emit_stored, &s, batch_audio(b, i));
  }
  if (avi_status() != REC_OK) pipeline_cancel.store(true);
}

// Writes the oldest batch once it is encoded (waiting for it when `wait`); false when it is
// not encoded yet or no batch is queued.
bool write_oldest(bool wait) {
  EncodePipeline& p = pipeline;
  if (p.write_seq == p.fill_seq) return false;
  EncodeBatch& b = batch(p.write_seq);
  {
    std::unique_lock<std::mutex> hold(pipeline_lock);
    if (wait) batch_done.wait(hold, [&b] { return b.state == BATCH_DONE; });
    if (b.state != BATCH_DONE) return false;
  }
  write_batch(b);
  {
    std::lock_guard<std::mutex> hold(pipeline_lock);
    b.state = BATCH_FREE;
  }
  p.write_seq += 1;
  return true;
}

void submit() {
  EncodePipeline& p = pipeline;
  {
    std::lock_guard<std::mutex> hold(pipeline_lock);
    batch(p.fill_seq).state = BATCH_READY;
    p.fill_seq += 1;
  }
  p.filling = false;
  work_ready.notify_one();
}

void free_encoder(ZmbvEncoder& e) {
  for (uint8_t** block : {&e.current, &e.previous, &e.row_a, &e.row_b, &e.previous_pixels}) {
    mem_free(*block);
    *block = nullptr;
  }
}

bool alloc_encoder(ZmbvEncoder& e) {
  e.current = static_cast<uint8_t*>(mem_alloc(RGB32_FRAME_BYTES));
  e.previous = static_cast<uint8_t*>(mem_alloc(RGB32_FRAME_BYTES));
  e.row_a = static_cast<uint8_t*>(mem_alloc(RGB32_ROW_BYTES));
  e.row_b = static_cast<uint8_t*>(mem_alloc(RGB32_ROW_BYTES));
  e.previous_pixels = static_cast<uint8_t*>(mem_alloc(FRAME_BYTES));
  e.has_previous = 0;
  e.has_pixels = 0;
  return e.current && e.previous && e.row_a && e.row_b && e.previous_pixels;
}

void free_batch(EncodeBatch& b) {
  mem_free(b.pixels);
  mem_free(b.palettes);
  mem_free(b.audio);
  mem_free(b.out);
  b = EncodeBatch{};
}

bool alloc_batch(EncodeBatch& b) {
  b.pixels = static_cast<uint8_t*>(mem_alloc(PIPELINE_BATCH_PICTURE_BYTES));
  b.palettes = static_cast<uint8_t*>(mem_alloc(size_t(B + 1) * PALETTE_BYTES));
  b.audio = static_cast<int16_t*>(mem_alloc(size_t(B) * AUDIO_CHUNK_BYTES));
  b.out = static_cast<uint8_t*>(mem_alloc(PIPELINE_BATCH_OUT_BYTES));
  return b.pixels && b.palettes && b.audio && b.out;
}
}  // namespace

uint32_t pipeline_threads_wanted() {
  const char* text = std::getenv("CORVANDEL_RECORD_THREADS");
  if (text && *text) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (*end == '\0' && n >= 1 && n <= long(PIPELINE_MAX_WORKERS)) return uint32_t(n);
  }
  uint32_t cores = host_usable_cores();  // the cores this process may run on, at least 1
  return cores < PIPELINE_MAX_WORKERS ? cores : PIPELINE_MAX_WORKERS;
}

int pipeline_open(uint32_t threads) {
  EncodePipeline& p = pipeline;
  pipeline_close();
  p.threads = threads < 1 ? 1 : threads > PIPELINE_MAX_WORKERS ? PIPELINE_MAX_WORKERS : threads;
  bool ok = alloc_encoder(p.encoders[0]);
  if (ok && p.threads > 1) {
    for (uint32_t i = 1; ok && i < p.threads; ++i) ok = alloc_encoder(p.encoders[i]);
    p.batch_count = p.threads + SPARE_BATCHES;
    p.batches =
        ok ? static_cast<EncodeBatch*>(mem_calloc(p.batch_count * sizeof(EncodeBatch))) : nullptr;
    ok = p.batches != nullptr;
    for (uint32_t i = 0; ok && i < p.batch_count; ++i) ok = alloc_batch(p.batches[i]);
  }
  if (!ok) {
    pipeline_close();
    return REC_NO_MEMORY;
  }
  pipeline_cancel.store(false);
  deflate_reset(sink_to_file);  // the frames this thread encodes go straight into the file
  return REC_OK;
}

void pipeline_start() {
  EncodePipeline& p = pipeline;
  if (p.threads < 2 || p.workers > 0) return;
  // The workers start with the quit signals blocked: they reach the show's thread, as without
  // workers.
  for (uint32_t i = 0; i < p.threads; ++i) {
    if (!worker_thread_start(&p.worker_threads[i], worker_main, &p.encoders[i])) break;
    p.workers += 1;
  }
}

int pipeline_frame(const RecordedFrame& f) {
  EncodePipeline& p = pipeline;
  uint32_t number = p.frames_put++;
  if (p.workers == 0) {
    InlineFrame i{&f, key_frame(number)};
    avi_write_frame(i.key, emit_inline, &i, f.audio);
    return avi_status();
  }
  if (!p.filling) {
    while (state_of(batch(p.fill_seq)) != BATCH_FREE) write_oldest(true);
    batch(p.fill_seq).count = 0;
    p.filling = true;
  }
  EncodeBatch& b = batch(p.fill_seq);
  uint32_t i = b.count;
  if (i == 0) {
    b.first = number;
    if (!key_frame(number)) {
      // The frame before: the last of the previous batch, kept in memory until this one is
      // taken (the ring holds at least three batches).
      EncodeBatch& before = batch(p.fill_seq - 1);
      std::memcpy(batch_pixels(b, 0), batch_pixels(before, B), FRAME_BYTES);
      std::memcpy(batch_palette(b, 0), batch_palette(before, B), PALETTE_BYTES);
      b.fades[0] = before.fades[B];
    }
  }
  if (!f.repeat || i == 0 || i == B - 1) std::memcpy(batch_pixels(b, i + 1), f.pixels, FRAME_BYTES);
  std::memcpy(batch_palette(b, i + 1), f.palette, PALETTE_BYTES);
  b.fades[i + 1] = f.fade;
  b.repeats[i] = f.repeat;
  std::memcpy(batch_audio(b, i), f.audio, AUDIO_CHUNK_BYTES);
  b.count = i + 1;
  if (b.count == B) submit();
  while (write_oldest(false)) {
  }
  return avi_status();
}

void pipeline_finish() {
  EncodePipeline& p = pipeline;
  if (p.workers == 0) return;
  if (p.filling) submit();
  if (avi_status() != REC_OK) pipeline_cancel.store(true);
  while (write_oldest(true)) {
  }
}

void pipeline_close() {
  EncodePipeline& p = pipeline;
  if (p.workers > 0) {
    pipeline_cancel.store(true);  // whatever is still queued is not written
    {
      std::lock_guard<std::mutex> hold(pipeline_lock);
      p.quit = true;
    }
    work_ready.notify_all();
    for (uint32_t i = 0; i < p.workers; ++i) worker_thread_join(&p.worker_threads[i]);
  }
  for (ZmbvEncoder& e : p.encoders) free_encoder(e);
  if (p.batches) {
    for (uint32_t i = 0; i < p.batch_count; ++i) free_batch(p.batches[i]);
    mem_free(p.batches);
  }
  p = EncodePipeline{};
  pipeline_cancel.store(false);
}

uint32_t pipeline_workers() { return pipeline.workers; }

// ---- The AVI as the recorder's writer: the pipeline in front of the container ----

namespace {
bool avi_wants(const char*) { return true; }

RecorderResult avi_open(const char* name, uint32_t threads) {
  if (pipeline_open(threads) != REC_OK || !avi_alloc()) return recorder_result_of(REC_NO_MEMORY);
  if (avi_create(name) == REC_OK) pipeline_start();
  return avi.failure;
}

RecorderResult avi_frame(const RecordedFrame& f) {
  pipeline_frame(f);
  return avi.failure;
}

RecorderResult avi_close(uint32_t* frames_kept) {
  pipeline_finish();
  avi_finish();
  *frames_kept = avi_frames_held();
  return avi.failure;
}

void avi_stop() {
  pipeline_close();
  avi_release();
}
}  // namespace

const FrameWriter avi_frame_writer = {
    .name = "avi",
    .wants = avi_wants,
    .needs_seek = avi_wants,  // the header's sizes and counts are patched at close
    .open = avi_open,
    .frame = avi_frame,
    .chapter = nullptr,  // the AVI has no chapters
    .close = avi_close,
    .release = avi_stop,
};
