// The POSIX host's command line and files (Linux, the browser's file system): the command line
// is already UTF-8, and file names are bytes the system takes as they are.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

void platform_host_start(int*, char***) {}

FILE* platform_fopen(const char* name, const char* mode) { return std::fopen(name, mode); }

FILE* platform_create_new(const char* name) {
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    int error = errno;
    close(fd);
    unlink(name);
    errno = error;
  }
  return file;
}

bool platform_remove(const char* name) { return unlink(name) == 0; }
