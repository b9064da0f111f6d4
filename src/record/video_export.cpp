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
    if (ascii_lower(tail[i]) != suffix[i]) return false;
  }
  return true;
}
}  // namespace

int video_export_format(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < EXPORT_FORMAT_COUNT; ++i) {
    if (ends_with_folded(name, EXPORT_SUFFIXES[i])) return i;
  }
  return -1;
}

bool video_export_wanted(const char* name) { return video_export_format(name) >= 0; }
