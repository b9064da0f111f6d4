// The SDL2 machine's ways around its host (sdl_host.cpp), shared by its window and its sound.
#pragma once

// The last SDL subsystem closed: SDL releases what it keeps besides (its D-Bus connection).
void sdl_quit_when_idle();
// Before the renderer is made: SDL's software renderer on a machine with no graphics device.
void sdl_prefer_software_without_gpu();
// Before any other thread reads the environment: no session bus started for the program alone.
void sdl_no_session_bus_launch();
// Before SDL's video starts: no Wayland probe (and its message) when no Wayland display is named.
void sdl_only_the_sessions_display();
// Before SDL's audio starts: ALSA's library prints nothing of its own.
void sdl_quiet_alsa();
// Whether the sound server SDL plays through would take a stream now.
bool sdl_sound_server_plays();
// The window thread calls sdl_mark_window_thread first; once the video subsystem runs,
// sdl_catch_display_loss makes the loss of the X display end the show instead of the process.
void sdl_mark_window_thread();
void sdl_catch_display_loss();
// Whether the display refused a request of the window thread (the window destroyed under the
// program by another client): the show is ending as when the display goes away, and the window
// thread has stopped talking to the display.
bool sdl_window_refused();
