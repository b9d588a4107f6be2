// Files named by UTF-8 paths, and the command line in UTF-8: the host keeps
// every path as UTF-8 text and crosses into the file system only here.
// Natively a path is the bytes it was given (Linux names are bytes), so
// these are the plain calls. On Win32 they go through the wide (UTF-16)
// calls, so Korean or accented names and every path form (C:\dir\f.exr,
// C:/dir/f.exr, \\server\share\f.exr, /abs/path on the current drive) reach
// the file system whatever the ANSI code page is.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The std::filesystem path of a UTF-8 name.
std::filesystem::path PathFromUtf8(const std::string& utf8);
// A std::filesystem path as UTF-8, for messages and for the host's strings.
std::string Utf8FromPath(const std::filesystem::path& path);

// std::fopen of a UTF-8 name; null with errno set when it cannot be opened.
std::FILE* OpenUtf8(const std::string& utf8, const char* mode);
// std::remove of a UTF-8 name; true when the file was removed.
bool RemoveUtf8(const std::string& utf8);

// Moves a file's write position to a 64-bit offset from its start, and
// tells where it is (-1 on failure): long is 32 bits on Win32.
bool SeekFile(std::FILE* file, std::uint64_t offset);
std::int64_t TellFile(std::FILE* file);

// Flushes a file opened with OpenUtf8 and has the system put its bytes on
// the disk before answering (fsync; FlushFileBuffers on Win32), so that it
// survives a power cut once renamed into place. False with the reason; a
// file system that cannot sync at all is not a failure.
bool SyncFile(std::FILE* file, std::string& error);
// Has the system put a folder's entries on the disk, so that a rename into
// it survives a power cut (fsync of the folder). On Win32 nothing: the
// rename itself writes through (ReplaceFile).
bool SyncFolder(const std::string& utf8, std::string& error);

// The program's words in UTF-8, argv[0] first. Natively argv as it is; on
// Win32 the wide command line (GetCommandLineW, CommandLineToArgvW), as the
// narrow argv has already lost what the ANSI code page cannot hold.
std::vector<std::string> CommandLineUtf8(int argc, char** argv);
// Makes UTF-8 written to stdout and stderr show as such. On Win32, where
// they are a console, its output code page becomes UTF-8 until the process
// exits and the streams become binary and buffered (what must show at once
// is flushed by its writer, as the progress line is); files and pipes take
// the bytes as they are anyway. Natively nothing. Call before any output.
void UseUtf8Console();

}  // namespace platform
