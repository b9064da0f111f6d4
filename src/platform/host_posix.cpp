// The POSIX host's command line and files (Linux, the browser's file system): the command line
// is already UTF-8, and file names are bytes the system takes as they are.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

void platform_host_start(int*, char***) {}

FILE* platform_fopen(const char* name, const char* mode) { return std::fopen(name, mode); }

bool platform_file_waits(FILE* file) {
  struct stat st {};
  if (fstat(fileno(file), &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool platform_wait_to_read(FILE* file, const std::atomic<uint32_t>& quit_flag) {
#ifdef __EMSCRIPTEN__
  // The page's files are in memory: nothing waits.
  (void)file;
  return !quit_flag.load();
#else
  // The quit signals are held back while the flag is read, then let in by ppoll itself: one
  // that comes in between is delivered as the wait starts, and ends it. A signal another thread
  // takes sets the flag without ending the wait: the flag is read again every 100 ms.
  sigset_t quits;
  sigemptyset(&quits);
  sigaddset(&quits, SIGINT);
  sigaddset(&quits, SIGTERM);
  sigset_t before;
  if (sigprocmask(SIG_BLOCK, &quits, &before) != 0) return !quit_flag.load();
  pollfd fd = {fileno(file), POLLIN, 0};
  const timespec tenth{0, 100000000};
  int ready = 0;
  while (!quit_flag.load() && ready == 0) {
    ready = ppoll(&fd, 1, &tenth, &before);
    if (ready < 0 && errno == EINTR) ready = 0;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return !quit_flag.load();
#endif
}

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
