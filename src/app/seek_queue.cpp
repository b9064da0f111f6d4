// The seek requests' queue: short, lock-protected, the oldest dropped when it is full.
#include "app/seek_queue.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {
struct SeekQueue {
  std::mutex mutex;
  ViewerRequest requests[SEEK_QUEUE] = {};
  int count = 0;
  std::atomic<int> waiting{0};  // count, read without the mutex by the waits
};
SeekQueue seek_queue;

bool is_seek(ViewerAsk kind) {
  return kind == ViewerAsk::SeekSeconds || kind == ViewerAsk::SeekEntries ||
         kind == ViewerAsk::SeekTick;
}

const ViewerHooks SEEK_HOOKS = {
    .ask = seek_queue_post,
    .key = seek_queue_key,
    .waiting = seek_queue_waiting,
};
}  // namespace

void seek_queue_install() { platform_viewer_install(&SEEK_HOOKS); }

void seek_queue_post(ViewerRequest request) {
  if (!is_seek(request.kind)) return;
  std::lock_guard lock(seek_queue.mutex);
  if (seek_queue.count == SEEK_QUEUE) {
    std::copy(seek_queue.requests + 1, seek_queue.requests + SEEK_QUEUE, seek_queue.requests);
    --seek_queue.count;
  }
  seek_queue.requests[seek_queue.count++] = request;
  seek_queue.waiting.store(seek_queue.count);
}

bool seek_queue_key(ViewerKey key) {
  constexpr int32_t step = int32_t(SEEK_STEP_SECONDS);
  switch (key) {
    case ViewerKey::Left: seek_queue_post({ViewerAsk::SeekSeconds, -step}); return true;
    case ViewerKey::Right: seek_queue_post({ViewerAsk::SeekSeconds, step}); return true;
    case ViewerKey::PageUp: seek_queue_post({ViewerAsk::SeekEntries, -1}); return true;
    case ViewerKey::PageDown: seek_queue_post({ViewerAsk::SeekEntries, 1}); return true;
    case ViewerKey::Home: seek_queue_post({ViewerAsk::SeekTick, 0}); return true;
  }
  return false;
}

int seek_queue_take(ViewerRequest* out, int max) {
  std::lock_guard lock(seek_queue.mutex);
  int n = std::min(max, seek_queue.count);
  std::copy(seek_queue.requests, seek_queue.requests + n, out);
  std::copy(seek_queue.requests + n, seek_queue.requests + seek_queue.count, seek_queue.requests);
  seek_queue.count -= n;
  seek_queue.waiting.store(seek_queue.count);
  return n;
}

bool seek_queue_waiting() { return seek_queue.waiting.load() > 0; }
