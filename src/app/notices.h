// The program's lines on standard error that say what happened when something did not go as
// asked: the playlist that cannot be read, the show without sound, the recording that failed.
// Start-up calls them with what the subsystems kept; the report on standard output is apart.
#pragma once
#include <cstdio>

#include "sound/blaster.h"

// The playlist's last load: a file that cannot be opened or read (unless it is the default
// file and simply absent, `given` false), or that was longer than the bound.
void notice_playlist(FILE* err, const char* name, bool given);
// Playback without sound: BLASTER names no card, or the audio device cannot be opened. An
// empty BLASTER asks for the silent show: no line.
void notice_sound(FILE* err, SoundStartStatus status);
// A recording that did not finish: its file and why (the system's words or the writer's).
void notice_recording(FILE* err, const char* name, int status, const char* why);
