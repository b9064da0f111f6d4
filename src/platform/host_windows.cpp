// The Windows host's command line and files: the command line taken in UTF-16 and turned into
// UTF-8 for the program, file names turned back into UTF-16 to open them, and a console that
// shows the program's UTF-8 text and the progress line's terminal controls; started from the
// desktop, what the program wrote to its hidden console is shown in a message box at the end.

// The system's headers build on windows.h: it comes first, in a block of its own.
#include <windows.h>
// The system's other headers.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {
// A UTF-8 text as UTF-16, in memory from malloc (the caller frees it); null when the text is
// not UTF-8 or memory runs out.
wchar_t* to_wide(const char* text) {
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (length <= 0) return nullptr;
  auto* wide = static_cast<wchar_t*>(std::malloc(size_t(length) * sizeof(wchar_t)));
  if (wide && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, length) <= 0) {
    std::free(wide);
    return nullptr;
  }
  return wide;
}

char* to_utf8(const wchar_t* wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return nullptr;
  auto* text = static_cast<char*>(std::malloc(size_t(length)));
  if (text && WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, length, nullptr, nullptr) <= 0) {
    std::free(text);
    return nullptr;
  }
  return text;
}

// Terminal controls (the progress line's "erase to the end") on a console that knows them.
void console_controls(DWORD handle) {
  HANDLE console = GetStdHandle(handle);
  DWORD mode = 0;
  if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
    SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}
// The text of the hidden console's screen buffer, its lines without their trailing blanks, as
// UTF-16; empty when the program wrote nothing.
std::wstring console_text(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info) || info.dwSize.X <= 0) return {};
  std::wstring text;
  std::wstring row(size_t(info.dwSize.X), L' ');
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(console, row.data(), DWORD(row.size()), COORD{0, y}, &read)) {
      break;
    }
    std::wstring line = row.substr(0, read);
    line.erase(line.find_last_not_of(L' ') + 1);
    text += line;
    // A row filled to the last column goes on in the next one: one line the console wrapped.
    if (line.size() < row.size()) text += L"\r\n";
  }
  text.erase(text.find_last_not_of(L"\r\n") + 1);
  return text;
}

// At the end of a program started from the desktop: what it wrote to its hidden console (its
// messages and its report), shown in a message box, so that nothing it says is lost.
void show_hidden_console() {
  std::fflush(stdout);
  std::fflush(stderr);
  const std::wstring text = console_text(GetStdHandle(STD_OUTPUT_HANDLE));
  if (!text.empty()) MessageBoxW(nullptr, text.c_str(), L"CORVANDEL", MB_OK | MB_ICONINFORMATION);
}
}  // namespace

void platform_host_start(int* argc, char*** argv) {
  // Started from the desktop (a double click, a shortcut), the program has a console window of
  // its own, which would only stand behind the show's window and vanish with it: it is hidden.
  // From a command prompt the console is shared and stays.
  DWORD processes[2];
  HWND console_window = GetConsoleWindow();
  if (console_window && GetConsoleProcessList(processes, 2) == 1) {
    ShowWindow(console_window, SW_HIDE);
    std::atexit(show_hidden_console);
  }
  SetConsoleOutputCP(CP_UTF8);
  console_controls(STD_OUTPUT_HANDLE);
  console_controls(STD_ERROR_HANDLE);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return;  // the arguments as the runtime split them
  // Kept for the program's life, as the runtime's own argv is.
  auto** args = static_cast<char**>(std::calloc(size_t(count) + 1, sizeof(char*)));
  bool ok = args != nullptr;
  for (int i = 0; ok && i < count; ++i) ok = (args[i] = to_utf8(wide[i])) != nullptr;
  LocalFree(wide);
  if (!ok) return;
  *argc = count;
  *argv = args;
}

FILE* platform_fopen(const char* name, const char* mode) {
  wchar_t* wide_name = to_wide(name);
  wchar_t* wide_mode = to_wide(mode);
  FILE* file = nullptr;
  if (wide_name && wide_mode) {
    file = _wfopen(wide_name, wide_mode);
  } else {
    errno = EILSEQ;  // not UTF-8 (the program's own names always are)
  }
  std::free(wide_name);
  std::free(wide_mode);
  return file;
}

// A console or a pipe can keep a read waiting, but Ctrl+C on Windows runs its handler on a
// thread of its own while the read goes on: files are read as they come.
bool platform_file_waits(FILE*) { return false; }

bool platform_wait_to_read(FILE*, const std::atomic<uint32_t>& quit_flag) {
  return !quit_flag.load();
}

FILE* platform_create_new(const char* name) {
  wchar_t* wide = to_wide(name);
  if (!wide) {
    errno = EILSEQ;
    return nullptr;
  }
  int fd =
      _wopen(wide, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (fd >= 0 && !file) {
    int error = errno;
    _close(fd);
    _wunlink(wide);
    errno = error;
  }
  std::free(wide);
  return file;
}

bool platform_remove(const char* name) {
  wchar_t* wide = to_wide(name);
  if (!wide) {
    errno = EILSEQ;
    return false;
  }
  bool removed = _wunlink(wide) == 0;
  std::free(wide);
  return removed;
}
