// What --jobs auto counts on: the affinity mask and the cgroup limits, read
// from cgroup trees laid out as Linux lays them out.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/resources.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

struct CgroupCase {
  const char* name;
  // Files under the fake root: path, then contents.
  std::vector<std::pair<std::string, std::string>> files;
  double cpus;
  std::uint64_t memory;
};

class CgroupLimitsTest : public testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupLimitsTest, ReadsTheTightestLimit) {
  zarntest::Scratch s;
  for (const auto& [path, text] : GetParam().files) WriteText(s.Dir() / path, text);
  const platform::CgroupLimits limits = platform::ReadCgroupLimits(s.Dir().string());
  EXPECT_EQ(limits.cpus, GetParam().cpus);
  EXPECT_EQ(limits.memory, GetParam().memory);
}

const std::string kV2Mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
const std::string kV1Mounts =
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";

INSTANTIATE_TEST_SUITE_P(
    Trees, CgroupLimitsTest,
    testing::Values(
        // Slurm's job step under cgroup v2: 1.5 processors, 2 GiB.
        CgroupCase{"V2Job",
                   {{"proc/self/mountinfo", kV2Mount},
                    {"proc/self/cgroup", "0::/slurm/job_7/step_0\n"},
                    {"sys/fs/cgroup/slurm/job_7/step_0/cpu.max", "max 100000\n"},
                    {"sys/fs/cgroup/slurm/job_7/cpu.max", "150000 100000\n"},
                    {"sys/fs/cgroup/slurm/job_7/memory.max", "2147483648\n"},
                    {"sys/fs/cgroup/slurm/memory.max", "max\n"}},
                   1.5,
                   2147483648u},
        // A parent tighter than the child wins.
        CgroupCase{"V2ParentTighter",
                   {{"proc/self/mountinfo", kV2Mount},
                    {"proc/self/cgroup", "0::/a/b\n"},
                    {"sys/fs/cgroup/a/b/cpu.max", "400000 100000\n"},
                    {"sys/fs/cgroup/a/cpu.max", "50000 100000\n"}},
                   0.5,
                   0},
        CgroupCase{"V2NoLimits",
                   {{"proc/self/mountinfo", kV2Mount},
                    {"proc/self/cgroup", "0::/user.slice\n"},
                    {"sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"},
                    {"sys/fs/cgroup/user.slice/memory.max", "max\n"}},
                   0,
                   0},
        // cgroup v1: a CPU quota of 3 processors, no CPU quota above it
        // (-1), memory limited; the unlimited value of the top is passed over.
        CgroupCase{"V1Quota",
                   {{"proc/self/mountinfo", kV1Mounts},
                    {"proc/self/cgroup", "4:memory:/job\n3:cpu,cpuacct:/job\n"},
                    {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n"},
                    {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"},
                    {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
                    {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
                    {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "536870912\n"},
                    {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
                   3,
                   536870912u},
        // A container sees its own cgroup as the mount's top.
        CgroupCase{"V1MountedBelowTheTop",
                   {{"proc/self/mountinfo",
                     "36 32 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"},
                    {"proc/self/cgroup", "4:memory:/docker/abc\n"},
                    {"sys/fs/cgroup/memory/memory.limit_in_bytes", "1073741824\n"}},
                   0,
                   1073741824u},
        CgroupCase{"NothingMounted", {{"proc/self/cgroup", "0::/\n"}}, 0, 0}),
    [](const testing::TestParamInfo<CgroupCase>& info) { return std::string(info.param.name); });

// As taskset -c 0 leaves it: a thread whose affinity is one processor.
TEST(UsableProcessors, FollowsTheAffinityMask) {
  int counted = 0;
  bool narrowed = false;
  std::thread one([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    narrowed = sched_setaffinity(0, sizeof(set), &set) == 0;
    counted = platform::UsableProcessors();
  });
  one.join();
  ASSERT_TRUE(narrowed);
  EXPECT_EQ(counted, 1);
}

}  // namespace
