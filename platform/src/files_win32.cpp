// UTF-8 names through the wide calls: what the host holds as UTF-8 becomes
// UTF-16 just before the file system sees it, and back.
// windows.h first: shellapi.h builds on it.
#include "platform/win.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/files.h"
#include "wide_win32.h"

namespace platform {

std::wstring WideFromUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// A std::filesystem path is UTF-16 here; the std::string it takes or gives
// would be in the ANSI code page, where Korean turns into '?'.
std::filesystem::path PathFromUtf8(const std::string& utf8) { return std::filesystem::path(WideFromUtf8(utf8)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

std::FILE* OpenUtf8(const std::string& utf8, const char* mode) {
  const std::string m(mode);
  return _wfopen(WideFromUtf8(utf8).c_str(), std::wstring(m.begin(), m.end()).c_str());
}

bool RemoveUtf8(const std::string& utf8) { return _wremove(WideFromUtf8(utf8).c_str()) == 0; }

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(INT64_MAX) && _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::int64_t TellFile(std::FILE* file) { return _ftelli64(file); }

bool SyncFile(std::FILE* file, std::string& error) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (std::fflush(file) != 0 || handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
    error = "the system could not write the file to disk (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

bool SyncFolder(const std::string&, std::string&) { return true; }

std::vector<std::string> CommandLineUtf8(int argc, char** argv) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  // Never expected; the narrow words are better than none.
  if (!words) return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(Utf8FromWide(words[i]));
  LocalFree(words);
  return out;
}

namespace {
UINT savedOutputCodePage = 0;
void RestoreConsole() {
  // What is still buffered goes out in UTF-8 first.
  std::fflush(stdout);
  std::fflush(stderr);
  SetConsoleOutputCP(savedOutputCodePage);
}
}  // namespace

void UseUtf8Console() {
  // Files and pipes take the bytes as they are; only a console decodes them.
  // The C runtime writes a text-mode stream to a console as letters of its
  // own code page, and an unbuffered binary one a byte at a time, which the
  // console cannot piece together into characters: so binary and buffered
  // (the progress line flushes itself; the rest goes out at exit).
  bool console = false;
  for (const auto& [stream, id] : {std::pair{stdout, STD_OUTPUT_HANDLE}, std::pair{stderr, STD_ERROR_HANDLE}}) {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(id), &mode)) continue;
    console = true;
    _setmode(_fileno(stream), _O_BINARY);
    std::setvbuf(stream, nullptr, _IOFBF, 1 << 14);
  }
  if (!console) return;
  savedOutputCodePage = GetConsoleOutputCP();
  if (savedOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsole);
}

}  // namespace platform
