/*
 * The Windows side of the platform layer. It loads a library by its full path and looks up its
 * symbols and dialog resources, and it gives the executable's path, shell quoting, terminal checks
 * and file replacement. Paths come in as UTF-8 and are turned to UTF-16 for the wide API calls. A
 * failure fills the caller's error string with the system's message for the last error. A Module
 * holds the library handle and frees it when destroyed.
 */
#include <io.h>

#include <cstdio>
#include <vector>

#include "platform/module.h"
#include "platform/win.h"
#include "wide_win32.h"

namespace platform {
namespace {
std::string LastErrorText() {
  // The code is read first, before any later call can overwrite the thread's last error.
  const DWORD code = GetLastError();
  // Wide, so that a message in any language prints as UTF-8 as the paths do.
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // When the system has no message for the code, the text falls back to "error " and the number.
  std::string out = text ? Utf8FromWide(text) : ("error " + std::to_string(code));
  if (text) LocalFree(text);
  // System messages end in a line break, which is trimmed here along with any trailing spaces.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
    out.pop_back();
  return out;
}
}  // namespace

std::unique_ptr<Module> Module::Open(const std::string& path, std::string& error) {
  // The full path, with backslashes: LoadLibrary looks a relative name up
  // along the search path, and wants no forward slashes.
  const std::wstring wide = WideFromUtf8(path);
  // 32768 wide characters is room for the longest extended-length path.
  std::vector<wchar_t> full(32768);
  const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // GetFullPathNameW answers 0 on failure and the needed size when the buffer is too small, so in
  // either case the path is passed on as given.
  HMODULE handle = LoadLibraryW(n > 0 && n < full.size() ? full.data() : wide.c_str());
  if (!handle) {
    error = LastErrorText();
    return nullptr;
  }
  // The caller owns the module, and its destructor frees the library.
  return std::unique_ptr<Module>(new Module(handle));
}

Module::~Module() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* Module::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool Module::HasDialog(int id) const {
  return FindResourceA(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(id),
                       reinterpret_cast<LPCSTR>(RT_DIALOG)) != nullptr;
}

bool HasModuleResources() { return true; }

bool HasCommonDialogs() { return true; }

std::string ExecutablePath() {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // When the buffer is too small the name is cut and n equals the size, so a cut path reads as
  // empty, the same as a failure.
  if (n == 0 || n >= buffer.size()) return {};
  return Utf8FromWide(std::wstring(buffer.data(), n));
}

std::string ExecutableName(const std::string& base) { return base + ".exe"; }

std::string ShellQuote(const std::string& word) { return "\"" + word + "\""; }

// cmd.exe changes drive only with /d.
std::string ShellChangeDirectory(const std::string& dir) { return "cd /d " + ShellQuote(dir); }

bool IsTerminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)) != 0; }

// On Windows the value of system() is already the command's exit code.
int ExitCodeOf(int systemResult) { return systemResult; }

bool ReplaceFile(const std::string& source, const std::string& target, std::string& error) {
  // An existing target is overwritten, and WRITE_THROUGH makes the call return only after the move
  // is on disk.
  if (MoveFileExW(WideFromUtf8(source).c_str(), WideFromUtf8(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  error = LastErrorText();
  return false;
}

}  // namespace platform
