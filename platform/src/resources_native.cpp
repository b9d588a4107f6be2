// Linux: the affinity mask through sched_getaffinity, the cgroup limits
// through /proc/self/cgroup, /proc/self/mountinfo and the cgroup files.
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/resources.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// A cgroup hierarchy as mounted: its kind, controllers and where it is.
struct Hierarchy {
  bool v2 = false;
  std::string controllers;  // v1: "cpu,cpuacct"; v2: empty
  std::string mountRoot;    // the cgroup path the mount shows at its top
  std::string mountPoint;
};

std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool HasController(const std::string& list, const std::string& name) {
  std::stringstream words(list);
  std::string word;
  while (std::getline(words, word, ',')) {
    if (word == name) return true;
  }
  return false;
}

// True when a v1 mount's options name every controller of the list.
bool HasControllers(const std::string& options, const std::string& list) {
  std::stringstream words(list);
  std::string word;
  while (std::getline(words, word, ',')) {
    if (!HasController(options, word)) return false;
  }
  return true;
}

std::vector<Hierarchy> MountedHierarchies(const std::string& root) {
  std::vector<Hierarchy> found;
  std::ifstream in(fs::path(root) / "proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    // id parent dev root mount-point options [tags] - type source super-options
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::stringstream before(line.substr(0, dash)), after(line.substr(dash + 3));
    std::string id, parent, dev, mountRoot, mountPoint, type, source, options;
    before >> id >> parent >> dev >> mountRoot >> mountPoint;
    after >> type >> source >> options;
    if (type == "cgroup2") found.push_back({true, "", mountRoot, mountPoint});
    else if (type == "cgroup") found.push_back({false, options, mountRoot, mountPoint});
  }
  return found;
}

// The folders of the process's cgroup in a hierarchy, from its own up to
// the mount's top.
std::vector<fs::path> CgroupFolders(const std::string& root, const Hierarchy& hierarchy,
                                    const std::string& cgroupPath) {
  std::string relative = cgroupPath;
  if (hierarchy.mountRoot != "/" && relative.compare(0, hierarchy.mountRoot.size(), hierarchy.mountRoot) == 0)
    relative = relative.substr(hierarchy.mountRoot.size());
  const fs::path top = fs::path(root) / fs::path(hierarchy.mountPoint).relative_path();
  std::vector<fs::path> folders;
  fs::path at = fs::path(relative).relative_path();
  for (;;) {
    folders.push_back(top / at);
    if (at.empty()) break;
    at = at.parent_path();
  }
  return folders;
}

bool ParseWhole(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoull(text);
  return true;
}

// Keeps the tighter of two limits, 0 meaning none.
void Tighten(double& limit, double value) {
  if (value > 0 && (limit == 0 || value < limit)) limit = value;
}
void Tighten(std::uint64_t& limit, std::uint64_t value) {
  if (value > 0 && (limit == 0 || value < limit)) limit = value;
}

void ReadV2(const fs::path& folder, CgroupLimits& limits) {
  std::stringstream cpu(FirstLine(folder / "cpu.max"));
  std::string quota, period;
  cpu >> quota >> period;
  std::uint64_t q = 0, p = 0;
  if (ParseWhole(quota, q) && ParseWhole(period, p) && p > 0) Tighten(limits.cpus, double(q) / double(p));
  std::uint64_t memory = 0;
  if (ParseWhole(FirstLine(folder / "memory.max"), memory)) Tighten(limits.memory, memory);
}

void ReadV1(const fs::path& folder, const Hierarchy& hierarchy, CgroupLimits& limits) {
  if (HasController(hierarchy.controllers, "cpu")) {
    std::uint64_t q = 0, p = 0;
    // A quota of -1 (no limit) is not a whole number and is passed over.
    if (ParseWhole(FirstLine(folder / "cpu.cfs_quota_us"), q) &&
        ParseWhole(FirstLine(folder / "cpu.cfs_period_us"), p) && p > 0)
      Tighten(limits.cpus, double(q) / double(p));
  }
  if (HasController(hierarchy.controllers, "memory")) {
    std::uint64_t memory = 0;
    // No limit reads as the largest page-aligned 63-bit number.
    if (ParseWhole(FirstLine(folder / "memory.limit_in_bytes"), memory) && memory < (std::uint64_t{1} << 62))
      Tighten(limits.memory, memory);
  }
}

std::uint64_t AvailableMemory() {
  std::ifstream in("/proc/meminfo");
  std::string key, unit;
  std::uint64_t value = 0;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return value * 1024;
  }
  return 0;
}

}  // namespace

CgroupLimits ReadCgroupLimits(const std::string& root) {
  CgroupLimits limits;
  const std::vector<Hierarchy> hierarchies = MountedHierarchies(root);
  std::ifstream in(fs::path(root) / "proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    // hierarchy-id:controllers:path
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first == std::string::npos ? 0 : first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    const bool v2 = id == "0" && controllers.empty();
    for (const Hierarchy& hierarchy : hierarchies) {
      if (hierarchy.v2 != v2 || (!v2 && !HasControllers(hierarchy.controllers, controllers))) continue;
      for (const fs::path& folder : CgroupFolders(root, hierarchy, path)) {
        if (v2) ReadV2(folder, limits);
        else ReadV1(folder, hierarchy, limits);
      }
    }
  }
  return limits;
}

int UsableProcessors() {
  int count = 0;
  // Room for every processor the kernel may number, however many there are.
  for (int size = 1024; size <= (1 << 20) && count == 0; size *= 8) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (!set) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    if (sched_getaffinity(0, bytes, set) == 0) count = CPU_COUNT_S(bytes, set);
    CPU_FREE(set);
  }
  if (count <= 0) count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const double quota = ReadCgroupLimits("/").cpus;
  if (quota > 0) count = std::min(count, static_cast<int>(std::ceil(quota)));
  return std::max(count, 1);
}

std::uint64_t PeakMemory() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0) return 0;
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // Linux counts kilobytes
}

std::uint64_t UsableMemory() {
  std::uint64_t usable = AvailableMemory();
  Tighten(usable, ReadCgroupLimits("/").memory);
  return usable;
}

}  // namespace platform
