// Which recordings are exported through the share-ready formats rather than written as the
// AVI file: the part of the export that does not depend on the build's backend.
#include "record/video_export.h"

#include <cstring>

namespace {
bool ends_with_folded(const char* name, const char* suffix) {
  size_t n = std::strlen(name);
  size_t s = std::strlen(suffix);
  if (n < s) return false;
  const char* tail = name + n - s;
  for (size_t i = 0; i < s; ++i) {
    char c = tail[i] >= 'A' && tail[i] <= 'Z' ? char(tail[i] - 'A' + 'a') : tail[i];
    if (c != suffix[i]) return false;
  }
  return true;
}
}  // namespace

bool video_export_wanted(const char* name) {
  return name && (ends_with_folded(name, ".mp4") || ends_with_folded(name, ".webm") ||
                  ends_with_folded(name, ".flac") || ends_with_folded(name, ".opus"));
}
