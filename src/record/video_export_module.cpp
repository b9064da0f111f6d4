// The export in a desktop build: the writers built on FFmpeg's libraries live in a module of
// their own, corvandel-export.so, loaded the first time a recording's name asks for one of its
// formats. Playback and AVI or WAV recordings never load it, nor FFmpeg's libraries.
//
// The module is looked for only where this build puts it, relative to the running program's
// own file (/proc/self/exe), never in the current folder or a path from the environment:
// beside the program, in the installed lib/corvandel folder, and in the build tree when the
// program runs from that tree.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "record/export_module.h"
#include "record/video_export.h"

#ifndef CORVANDEL_EXPORT_INSTALL_DIR
#define CORVANDEL_EXPORT_INSTALL_DIR "../lib/corvandel"
#endif

namespace {
struct Loaded {
  bool tried;
  const ExportModule* module;
  char missing[sizeof RecorderResult::reason];
  int missing_status;  // REC_CANNOT_CREATE, or REC_NO_MEMORY when memory ran out
};
Loaded loaded;

// The export's first failure since it was opened, as the module tells it.
RecorderResult failure;

void host_fail(int status, int error_number) {
  result_keep_first(failure, recorder_result_of(status, error_number));
}

void host_fail_because(int status, const char* reason) {
  result_keep_first(failure, recorder_result_because(status, reason));
}

const ExportHost HOST = {.fail = host_fail, .fail_because = host_fail_because};

// The folder of the running program's file, with its links resolved ("" if unknown).
std::string program_folder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (!slash) return "";
  *slash = '\0';
  return path;
}

bool inside(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

void tell_missing(const char* why, const char* detail) {
  loaded.missing_status = REC_CANNOT_CREATE;
  std::snprintf(loaded.missing, sizeof loaded.missing,
                "this program has no MP4, WebM, FLAC or Opus export: %s%s%s%s; record to an .avi "
                "or .wav name instead",
                why, detail ? " (" : "", detail ? detail : "", detail ? ")" : "");
}

void load() {
  if (loaded.tried) return;
  loaded.tried = true;
  const std::string folder = program_folder();
  if (folder.empty()) {
    tell_missing("the program's own folder is unknown", nullptr);
    return;
  }
  std::string candidates[3] = {folder + "/" + EXPORT_MODULE_FILE,
                               folder + "/" CORVANDEL_EXPORT_INSTALL_DIR "/" + EXPORT_MODULE_FILE,
                               ""};
#ifdef CORVANDEL_EXPORT_BUILD_DIR
  if (inside(folder, CORVANDEL_EXPORT_BUILD_DIR)) {
    candidates[2] = std::string(CORVANDEL_EXPORT_BUILD_DIR "/") + EXPORT_MODULE_FILE;
  }
#endif
  for (const std::string& path : candidates) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // Most often one of FFmpeg's libraries (or an encoder's) is not installed.
      const char* error = dlerror();
      if (error && (std::strstr(error, "failed to map segment") ||
                    std::strstr(error, "Cannot allocate memory"))) {
        // Not a missing library: the memory to map it ran out. A later recording tries again.
        std::snprintf(loaded.missing, sizeof loaded.missing,
                      "not enough memory to load the MP4, WebM, FLAC and Opus export (%s)", error);
        loaded.missing_status = REC_NO_MEMORY;
        loaded.tried = false;
        return;
      }
      tell_missing("its module cannot be loaded", error);
      return;
    }
    auto entry = reinterpret_cast<ExportModuleEntry>(dlsym(handle, EXPORT_MODULE_ENTRY));
    const ExportModule* module = entry ? entry() : nullptr;
    if (!module || module->abi != EXPORT_MODULE_ABI) {
      dlclose(handle);
      tell_missing("its module belongs to another build", path.c_str());
      return;
    }
    loaded.module = module;
    return;
  }
  tell_missing("its module corvandel-export.so is not installed with it", nullptr);
}
}  // namespace

const char* video_export_missing() {
  load();
  return loaded.module ? nullptr : loaded.missing;
}

int video_export_open(const char* name) {
  failure = RecorderResult{};
  if (video_export_missing()) {
    host_fail_because(loaded.missing_status, loaded.missing);
    return loaded.missing_status;
  }
  return loaded.module->open(name, &HOST);
}

int video_export_frame(const uint8_t* pixels, const uint8_t* palette, uint32_t fade,
                       const int16_t* audio, uint32_t samples, bool repeat) {
  if (!loaded.module) return REC_WRITE_ERROR;
  const ExportFrame frame = {pixels, palette, fade, audio, samples, repeat};
  return loaded.module->frame(&frame);
}

int video_export_chapter(const char* title) {
  return loaded.module ? loaded.module->chapter(title) : REC_WRITE_ERROR;
}

int video_export_close() { return loaded.module ? loaded.module->close() : REC_OK; }

uint32_t video_export_frames_kept() { return loaded.module ? loaded.module->frames_kept() : 0; }

void video_export_reset() {
  if (loaded.module) loaded.module->reset();
}

const RecorderResult& video_export_failure() { return failure; }
