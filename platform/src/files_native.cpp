// Natively a path is its bytes: the plain calls, unchanged.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace platform {

std::filesystem::path PathFromUtf8(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

std::FILE* OpenUtf8(const std::string& utf8, const char* mode) { return std::fopen(utf8.c_str(), mode); }

bool RemoveUtf8(const std::string& utf8) { return std::remove(utf8.c_str()) == 0; }

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  // Offsets above INT64_MAX are refused rather than cast, since off_t is signed and the cast would
  // make them negative.
  return offset <= static_cast<std::uint64_t>(INT64_MAX) && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// ftello answers -1 on failure, which is what the header promises.
std::int64_t TellFile(std::FILE* file) { return ftello(file); }

namespace {
// Some file systems (pipes, some network and virtual ones) cannot sync:
// there is nothing more to wait for.
bool CannotSync(int error) { return error == EINVAL || error == ENOTSUP || error == EROFS; }
}  // namespace

bool SyncFile(std::FILE* file, std::string& error) {
  // fflush must come first so that the stdio buffer reaches the descriptor before fsync; an error
  // in CannotSync's list still counts as synced.
  if (std::fflush(file) != 0 || (fsync(fileno(file)) != 0 && !CannotSync(errno))) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool SyncFolder(const std::string& utf8, std::string& error) {
  // An empty name syncs the current folder; O_DIRECTORY makes a plain file fail here instead of
  // being synced.
  const int folder = open(utf8.empty() ? "." : utf8.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    error = std::strerror(errno);
    return false;
  }
  // errno is read before close, which could change it.
  const bool synced = fsync(folder) == 0 || CannotSync(errno);
  if (!synced) error = std::strerror(errno);
  close(folder);
  return synced;
}

std::vector<std::string> CommandLineUtf8(int argc, char** argv) {
  // A negative argc gives an empty list.
  return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
}

void UseUtf8Console() {}

}  // namespace platform
