// Windows: the process affinity mask and the physical memory available.
#include "platform/win.h"

#include <psapi.h>

#include <algorithm>
#include <bitset>

#include "platform/resources.h"

namespace platform {

int UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

std::uint64_t UsableMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  // A 32-bit process reaches no more than its own address space.
  return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

std::uint64_t PeakMemory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize;
}

CgroupLimits ReadCgroupLimits(const std::string&) { return {}; }

}  // namespace platform
