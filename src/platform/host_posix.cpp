// The POSIX host's command line and files (Linux, the browser's file system): the command line
// is already UTF-8, and file names are bytes the system takes as they are.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/platform.h"

// A reader of standard output that went away (`| head`) or the file-size limit would end the
// program with SIGPIPE or SIGXFSZ in the middle of a write, before anything is closed or said,
// even for --help: the write fails instead, with EPIPE or EFBIG, and is reported as such.
void platform_host_start(int*, char***) {
#ifndef __EMSCRIPTEN__
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#endif
}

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
  sigaddset(&quits, SIGHUP);
  sigset_t before;
  if (sigprocmask(SIG_BLOCK, &quits, &before) != 0) return !quit_flag.load();
  pollfd fd = {fileno(file), POLLIN, 0};
  const timespec tenth{0, 100000000};
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int ready = 0;
  bool silent = false;
  while (!quit_flag.load() && ready == 0 && !silent) {
    ready = ppoll(&fd, 1, &tenth, &before);
    if (ready < 0 && errno == EINTR) ready = 0;
    if (ready == 0) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      silent =
          now.tv_sec - start.tv_sec > PLATFORM_READ_SILENCE_S ||
          (now.tv_sec - start.tv_sec == PLATFORM_READ_SILENCE_S && now.tv_nsec >= start.tv_nsec);
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (silent && !quit_flag.load()) {
    // The file ends here: its descriptor now reads /dev/null, so that the reader's next wait
    // and read see the end at once (and the writer, no reader left, a closed pipe).
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, fileno(file));
      close(null);
    }
    std::fprintf(stderr,
                 "corvandel: nothing came from the playlist for %d s; the show goes on with "
                 "what was read\n",
                 PLATFORM_READ_SILENCE_S);
    return false;
  }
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
