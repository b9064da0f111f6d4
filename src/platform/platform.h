// The stand-in machine: everything the show needs from the host, behind one narrow interface,
// one concern per header: the backends' table (backend.h), the interrupt lock (interrupts.h),
// the keyboard's quit and the signals (signals.h), the pause (pause.h), the clock thread
// (clock_thread.h), the viewer's requests and what the backend shows of the show (viewer.h),
// the host's files (host_files.h), the window's geometry (window_fit.h) and the audio device's
// failure (audio_error.h). Nothing outside src/platform/ includes SDL, a Windows header or a
// browser interface; time reaches the logic only as Ticks.
#pragma once

#include "platform/audio_error.h"
#include "platform/backend.h"
#include "platform/clock_thread.h"
#include "platform/host_files.h"
#include "platform/interrupts.h"
#include "platform/pause.h"
#include "platform/signals.h"
#include "platform/viewer.h"
#include "platform/window_fit.h"
