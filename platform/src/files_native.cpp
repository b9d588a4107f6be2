// Natively a path is its bytes: the plain calls, unchanged.
#include <cstdio>

#include "platform/files.h"

namespace platform {

std::filesystem::path PathFromUtf8(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

std::FILE* OpenUtf8(const std::string& utf8, const char* mode) { return std::fopen(utf8.c_str(), mode); }

bool RemoveUtf8(const std::string& utf8) { return std::remove(utf8.c_str()) == 0; }

std::vector<std::string> CommandLineUtf8(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
}

void UseUtf8Console() {}

}  // namespace platform
