// The file claim on POSIX hosts: stat for what a name is, flock for the lock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_lock.h"

HostFileKind host_file_kind(const char* name) {
  struct stat st {};
  if (stat(name, &st) != 0) return HostFileKind::Missing;  // or unreachable: creating says why
  if (S_ISREG(st.st_mode)) return HostFileKind::Regular;
  if (S_ISDIR(st.st_mode)) return HostFileKind::Directory;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return HostFileKind::Stream;
  // A device: whether it seeks is the device's own answer (a terminal does not).
  const int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return HostFileKind::Seekable;  // opening it again will say why it cannot be used
  const bool seeks = lseek(fd, 0, SEEK_CUR) >= 0;
  close(fd);
  return seeks ? HostFileKind::Seekable : HostFileKind::Stream;
}

int host_file_claim(const char* name, HostFileClaim* claim) {
  *claim = HostFileClaim{};
  int fd = open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  bool created = false;
  if (fd < 0 && errno == ENOENT) {
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    created = fd >= 0;
    // A symbolic link whose target is missing: the target is created through it, and the name
    // (the link) is not this recording's to remove.
    if (fd < 0 && errno == EEXIST) fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  }
  if (fd < 0) return errno;
  // Only a lock another process holds refuses the name: a file system that keeps no locks
  // (ENOLCK, EOPNOTSUPP) is written without one, as it always was.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
    close(fd);
    if (created) unlink(name);
    return EWOULDBLOCK;
  }
  claim->handle = fd;
  claim->created = created;
  return 0;
}

void host_file_unclaim(HostFileClaim* claim) {
  if (claim->handle >= 0) close(int(claim->handle));  // closing releases the lock
  *claim = HostFileClaim{};
}
