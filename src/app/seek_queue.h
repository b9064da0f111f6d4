// The viewer's seek requests, queued from the backend's thread until the show's thread takes
// them at its next pass (or while it runs forward to an earlier one), so that presses never
// pile up into work; and what the window's seek keys mean.
#pragma once
#include <cstdint>

#include "platform/viewer.h"

constexpr uint32_t SEEK_STEP_SECONDS = 10;  // Left and Right

constexpr int SEEK_QUEUE = 32;  // requests kept; the oldest give way to newer ones

// Hands the queue to the machine as its viewer hooks (start-up; again is harmless).
void seek_queue_install();
// Queues a request (any thread); kinds other than the seeks' are dropped, since the show does
// not take them yet.
void seek_queue_post(ViewerRequest request);
// A window's seek keys: Left and Right back and forward 10 s, Page Up and Page Down the
// previous and next playlist entry, Home the start. Posts the key's request.
bool seek_queue_key(ViewerKey key);
// Moves up to `max` waiting requests, oldest first, into `out`; returns how many.
int seek_queue_take(ViewerRequest* out, int max);
bool seek_queue_waiting();
