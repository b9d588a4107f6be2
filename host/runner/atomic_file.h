// Whole files or nothing: every file zarn writes goes through here.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zarn::host {

// Writes bytes to a temporary name beside path and renames it over path, so
// that path is either the whole new file or untouched. A missing folder is
// made, unless this process wrote into it before (it was moved or removed).
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error);
// The same, with the file's bytes written into the open temporary by
// `write` as they are made (an encoder streaming its output); `write`
// answers false with the whole message ("cannot write (...)" for a failed
// write, or its own).
using FileWriter = std::function<bool(std::FILE* file, std::string& error)>;
bool WriteFileAtomically(const std::string& path, const FileWriter& write, std::string& error);
// Makes the folder of each path where it is missing and checks that a file
// can be made in it, so that a run finds an unwritable output folder before
// it renders anything. False with "cannot write into the folder out
// (Read-only file system)".
bool CheckFoldersWritable(const std::vector<std::string>& paths, std::string& error);
// Removes temporaries left by writes cut short (after Ctrl-C).
void RemoveTemporaries();
// Removes the temporaries that writes of these files left behind when their
// process was killed; answers how many. Only for a run that resumes: another
// process may be writing the same files.
int RemoveStaleTemporaries(const std::vector<std::string>& paths);

}  // namespace zarn::host
