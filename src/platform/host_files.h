// The host's command line and files. The program's texts and file names are UTF-8. On Windows
// the command line comes in UTF-16: platform_host_start replaces argv by its UTF-8 form (kept
// until the program ends) and makes the console show UTF-8; elsewhere it changes nothing.
// Each build takes its host's file: host_posix.cpp or host_windows.cpp.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

void platform_host_start(int* argc, char*** argv);
// fopen of a UTF-8 name (on Windows through the name's UTF-16 form).
FILE* platform_fopen(const char* name, const char* mode);
// Whether reading `file` can wait for ever (a pipe, a terminal, a socket: it waits for a writer),
// unlike a file on a disk. The reader then makes it unbuffered and calls platform_wait_to_read
// before each read, so that what stdio holds never hides from the wait.
bool platform_file_waits(FILE* file);
// Waits until `file` has something to read (or its end), or until `quit_flag` is set: false
// when the show is asked to end, and false too when PLATFORM_READ_SILENCE_S seconds pass
// without a byte (a pipe held open by a writer that sends nothing): it says so in one line on
// standard error, and the reader goes on with what it read. SIGINT, SIGTERM and SIGHUP are let
// in only while it waits, so that a signal that comes just before the wait ends it rather than
// being missed.
constexpr int PLATFORM_READ_SILENCE_S = 2;
bool platform_wait_to_read(FILE* file, const std::atomic<uint32_t>& quit_flag);
// Creates `name` anew for writing bytes, failing (errno EEXIST) when it exists.
FILE* platform_create_new(const char* name);
// Removes the file `name`; false (errno set) when it cannot.
bool platform_remove(const char* name);
