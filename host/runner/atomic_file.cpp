#include "host/runner/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "host/io/image_io.h"
#include "host/runner/interrupt.h"

// First, so that ReplaceFile is declared as the platform unit saw it where
// the system headers rename it.
#include "platform/win.h"

#include "platform/files.h"
#include "platform/module.h"

namespace fs = std::filesystem;

namespace zarn::host {
namespace {

std::mutex tempMutex;
std::mutex folderMutex;
std::set<std::string>& Temporaries() {
  static std::set<std::string> files;
  return files;
}

// Folders written into so far. One that has gone since was moved or
// removed while zarn ran: making it again would scatter a sequence over two
// places, so its frames fail instead.
std::set<fs::path>& WrittenFolders() {
  static std::set<fs::path> folders;
  return folders;
}

std::string TempToken() {
  static const std::string token = [] {
    std::random_device device;
    char text[32];
    std::snprintf(text, sizeof(text), "%08x", static_cast<unsigned>(device()));
    return std::string(text);
  }();
  static std::atomic<unsigned> counter{0};
  return token + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error) {
  return WriteFileAtomically(
      path, [&bytes](std::FILE* file, std::string& failure) { return io::WriteBytes(file, bytes, failure); }, error);
}

bool WriteFileAtomically(const std::string& path, const FileWriter& write, std::string& error) {
  const fs::path target = platform::PathFromUtf8(path);
  const fs::path dir = target.parent_path();
  std::error_code ec;
  if (!dir.empty()) {
    // Looked at, made and noted as one step: two frames starting in a new
    // folder at once would otherwise see it missing, then see it noted by
    // the other, and take it for gone.
    std::lock_guard<std::mutex> lock(folderMutex);
    if (!fs::is_directory(dir, ec)) {
      if (WrittenFolders().count(dir) != 0) {
        error = "cannot write (the folder " + platform::Utf8FromPath(dir) + " is no longer there)";
        return false;
      }
      fs::create_directories(dir, ec);
      if (ec) {
        error = "cannot make folder " + platform::Utf8FromPath(dir) + " (" + ec.message() + ")";
        return false;
      }
    }
    WrittenFolders().insert(dir);
  }
  std::string tempName = ".";
  tempName.append(platform::Utf8FromPath(target.filename())).append(".zarn-").append(TempToken()).append(".tmp");
  const std::string temp = platform::Utf8FromPath(dir / platform::PathFromUtf8(tempName));
  {
    std::lock_guard<std::mutex> lock(tempMutex);
    Temporaries().insert(temp);
  }
  auto forget = [&] {
    std::lock_guard<std::mutex> lock(tempMutex);
    Temporaries().erase(temp);
  };
  std::FILE* file = platform::OpenUtf8(temp, "wb");
  if (!file) {
    error = std::string("cannot write (") + std::strerror(errno) + ")";
    forget();
    return false;
  }
  std::string failure;
  bool written = false;
  try {
    written = write(file, failure);
  } catch (const std::exception&) {
    failure = "cannot write (not enough memory)";
  }
  std::string why;
  // On the disk before it takes the frame's name: a power cut after the
  // rename must find the whole frame, not an empty file of that name.
  const bool synced = written && platform::SyncFile(file, why);
  errno = 0;
  const bool closed = std::fclose(file) == 0;
  if (!closed && why.empty()) why = errno ? std::strerror(errno) : "disk full?";
  if (!written || !synced || !closed || Interrupted()) {
    // A full disk often shows only when the buffered tail is flushed.
    error = Interrupted() ? "interrupted" : !written ? failure : "cannot write (" + why + ")";
    platform::RemoveUtf8(temp);
    forget();
    return false;
  }
  if (!platform::ReplaceFile(temp, path, why)) {
    error = "cannot rename the finished file into place (" + why + ")";
    platform::RemoveUtf8(temp);
    forget();
    return false;
  }
  forget();
  // The rename is an entry of the folder, on the disk only once the folder is.
  if (!platform::SyncFolder(platform::Utf8FromPath(dir), why)) {
    error = "written, but the folder could not be synced to disk (" + why + ")";
    return false;
  }
  return true;
}

bool CheckFoldersWritable(const std::vector<std::string>& paths, std::string& error) {
  std::set<fs::path> folders;
  for (const std::string& path : paths) folders.insert(platform::PathFromUtf8(path).parent_path());
  for (const fs::path& dir : folders) {
    const std::string name = platform::Utf8FromPath(dir.empty() ? fs::path(".") : dir);
    std::error_code ec;
    {
      std::lock_guard<std::mutex> lock(folderMutex);
      if (!fs::is_directory(dir.empty() ? fs::path(".") : dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) {
          error = "cannot make folder " + name + " (" + ec.message() + ")";
          return false;
        }
      }
      if (!dir.empty()) WrittenFolders().insert(dir);
    }
    const std::string probe =
        platform::Utf8FromPath(dir / platform::PathFromUtf8(".zarn-probe-" + TempToken() + ".tmp"));
    std::FILE* file = platform::OpenUtf8(probe, "wb");
    if (!file) {
      error = "cannot write into the folder " + name + " (" + std::strerror(errno) + ")";
      return false;
    }
    std::fclose(file);
    platform::RemoveUtf8(probe);
  }
  return true;
}

namespace {
// ".NAME.zarn-TOKEN.tmp": the name WriteFileAtomically gives NAME's temporary.
bool IsTemporaryOf(const std::string& entry, const std::string& name) {
  const std::string head = "." + name + ".zarn-";
  const std::string tail = ".tmp";
  return entry.size() > head.size() + tail.size() && entry.compare(0, head.size(), head) == 0 &&
         entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

int RemoveStaleTemporaries(const std::vector<std::string>& paths) {
  // Each folder is listed once, however many frames go there.
  std::map<fs::path, std::set<std::string>> namesByFolder;
  for (const std::string& path : paths) {
    const fs::path target = platform::PathFromUtf8(path);
    namesByFolder[target.parent_path()].insert(platform::Utf8FromPath(target.filename()));
  }
  int removed = 0;
  for (const auto& [folder, names] : namesByFolder) {
    std::error_code ec;
    std::vector<fs::path> stale;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec)) {
      const std::string entryName = platform::Utf8FromPath(entry.path().filename());
      if (entryName.empty() || entryName[0] != '.') continue;
      // The name between the dot and ".zarn-" may itself hold ".zarn-".
      for (std::size_t at = entryName.find(".zarn-"); at != std::string::npos;
           at = entryName.find(".zarn-", at + 1)) {
        const std::string name = entryName.substr(1, at - 1);
        if (names.count(name) && IsTemporaryOf(entryName, name)) {
          stale.push_back(entry.path());
          break;
        }
      }
    }
    for (const fs::path& file : stale) removed += fs::remove(file, ec) ? 1 : 0;
  }
  return removed;
}

void RemoveTemporaries() {
  std::lock_guard<std::mutex> lock(tempMutex);
  for (const std::string& temp : Temporaries()) platform::RemoveUtf8(temp);
  Temporaries().clear();
}

}  // namespace zarn::host
