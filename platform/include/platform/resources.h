// What this process may use of the machine: the processors it may run on
// and the memory it may take. On a farm that is the allocation (Slurm,
// containers and taskset narrow it through the affinity mask and the
// cgroup), not the machine's size.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Processors this process may run on: the CPU affinity mask, narrowed by
// the cgroup's CPU quota (rounded up). At least 1.
int UsableProcessors();

// Bytes of memory this process may take: the smaller of the cgroup's memory
// limit and the memory the system has available; 0 when neither is known.
std::uint64_t UsableMemory();

// The most memory this process has held at once so far (peak resident set;
// peak working set on Win32), in bytes; 0 when unknown.
std::uint64_t PeakMemory();

// The limits of the cgroups this process is in, read from /proc and /sys
// under `root` ("/" normally; a test gives a folder laid out the same way).
// cpus is the CPU quota in processors (0: none), memory the memory limit in
// bytes (0: none), the tightest of the process's cgroup and its parents,
// under cgroup v2 (cpu.max, memory.max) or v1 (cpu.cfs_quota_us,
// memory.limit_in_bytes).
struct CgroupLimits {
  double cpus = 0;
  std::uint64_t memory = 0;
};
CgroupLimits ReadCgroupLimits(const std::string& root);

}  // namespace platform
