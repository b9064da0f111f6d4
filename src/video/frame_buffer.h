// The FrameBuffer, the draw target and presentation. Everything is drawn into a 320x200 buffer
// of palette indices and shown by copying it whole to video memory, through the colours the
// palette put in the DAC; present() runs the sound pump before waiting for the Tick and hands
// the shown picture to the recorder after it.
#pragma once
#include <cstdint>

#include "core/machine.h"

constexpr int FRAME_BYTES = SCREEN_PIXELS;  // one FrameBuffer: 64000 bytes

// A FrameBuffer is FRAME_BYTES palette indices, row-major from the top-left pixel.
using FrameBuffer = uint8_t;

using PresentHook = void (*)();

extern FrameBuffer* draw_target;
extern PresentHook pre_present_hook;
extern PresentHook post_present_hook;

int framebuffer_alloc();  // 1, or 0 when the allocation failed
void framebuffer_free();
FrameBuffer* offscreen_alloc();  // cleared; the caller frees it with mem_free
FrameBuffer* set_draw_target(FrameBuffer* target);

// Mode 0x13 shows the screen (the window opens on the chosen backend); mode 3 closes it.
void video_set_mode(int mode);
void present();
// Running the show forward (a seek): present() neither pumps sound, nor waits for the Tick,
// nor shows the picture, nor runs the post-present hook; it only puts the picture in video
// memory, and only while keeping (the last passes before the target: a whole show of copies
// would cost a tenth of the run).
enum PresentQuiet : int { PRESENT_SHOWN = 0, PRESENT_DROPPED = 1, PRESENT_KEPT = 2 };
void present_quiet(PresentQuiet mode);
// True while the picture being drawn on the main FrameBuffer is one that running forward drops:
// nobody sees it, so work that only changes its pixels can be left out.
bool picture_dropped();
// Hands video memory to the display with the DAC as it stands: the picture a seek reached.
void present_again();

// What the display shows: the last presented picture (video memory).
const uint8_t* video_memory();
