// The file claim on Windows: the file's type for what a name is, LockFileEx for the lock. The
// locked byte lies far past the end of any recording (byte 2^62), so that the writers' own
// handles on the file are never refused a write: only another claim meets it.
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host_lock.h"

namespace {
constexpr DWORD LOCK_OFFSET_HIGH = 0x40000000u;

wchar_t* wide(const char* name) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  auto* out = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * size_t(n)));
  if (out) MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, out, n);
  return out;
}

int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_VIOLATION: return EWOULDBLOCK;
    default: return EIO;
  }
}
}  // namespace

HostFileKind host_file_kind(const char* name) {
  wchar_t* w = wide(name);
  if (!w) return HostFileKind::Missing;
  const DWORD attributes = GetFileAttributesW(w);
  HostFileKind kind = HostFileKind::Missing;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    kind =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) ? HostFileKind::Directory : HostFileKind::Regular;
  }
  if (kind == HostFileKind::Missing || kind == HostFileKind::Regular) {
    // Devices (CON, NUL) and pipes (\\.\pipe\...) answer by their handle's type.
    HANDLE h = CreateFileW(w, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      const DWORD type = GetFileType(h);
      if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) kind = HostFileKind::Stream;
      CloseHandle(h);
    }
  }
  std::free(w);
  return kind;
}

int host_file_claim(const char* name, HostFileClaim* claim) {
  *claim = HostFileClaim{};
  wchar_t* w = wide(name);
  if (!w) return EILSEQ;
  HANDLE h = CreateFileW(w, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool created = h != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
  if (h == INVALID_HANDLE_VALUE) {
    const int error = errno_of(GetLastError());
    std::free(w);
    return error;
  }
  OVERLAPPED at{};
  at.OffsetHigh = LOCK_OFFSET_HIGH;
  // Only a lock another process holds refuses the name; a volume without locks is written
  // without one.
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) &&
      GetLastError() == ERROR_LOCK_VIOLATION) {
    const int error = EWOULDBLOCK;
    CloseHandle(h);
    if (created) DeleteFileW(w);
    std::free(w);
    return error;
  }
  std::free(w);
  claim->handle = reinterpret_cast<intptr_t>(h);
  claim->created = created;
  return 0;
}

void host_file_unclaim(HostFileClaim* claim) {
  if (claim->handle != -1) CloseHandle(reinterpret_cast<HANDLE>(claim->handle));
  *claim = HostFileClaim{};
}
