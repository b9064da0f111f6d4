// A recording's claim on its file name, taken before anything is written: what lies under the
// name (a regular file, nothing yet, a folder, or a stream such as a pipe or a terminal that
// cannot be sought in), and an advisory lock that tells a second recording of the same name that
// one is already writing it. POSIX: flock on a descriptor of the file (host_lock_posix.cpp);
// Windows: LockFileEx on a byte far past anything a recording writes (host_lock_windows.cpp).
// The lock is advisory: the writers open the file by its name as before, and only another claim
// sees it.
#pragma once
#include <cstdint>

enum class HostFileKind {
  Missing,    // nothing under the name (yet)
  Regular,    // a regular file, through any symbolic links
  Directory,  // a folder: creating the file fails as it always did
  Seekable,   // a device that can be sought in (e.g. /dev/null, /dev/full)
  Stream,     // a pipe, FIFO, socket or terminal: written once, front to back, never sought in
};

// What lies under `name`, without waiting (a FIFO with no reader is not opened to find out).
HostFileKind host_file_kind(const char* name);

struct HostFileClaim {
  intptr_t handle = -1;  // the descriptor (POSIX) or HANDLE (Windows) holding the lock
  bool created = false;  // the claim created the file: it did not exist before
};

// Opens (creating if need be, never truncating) and locks `name`. 0, or the error number:
// EWOULDBLOCK when another process holds the lock.
int host_file_claim(const char* name, HostFileClaim* claim);
// Releases the lock and closes the handle; `claim` is then empty.
void host_file_unclaim(HostFileClaim* claim);
