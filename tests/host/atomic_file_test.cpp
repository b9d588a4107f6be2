// Whole-file writes from several frames at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/runner/atomic_file.h"
#include "runner.h"

namespace {
namespace fs = std::filesystem;

// Two frames starting in a folder that does not exist yet, released
// together, many times over: both must land. One used to see the folder
// missing, then see it noted by the other, and fail it as gone.
TEST(AtomicWrite, TwoFramesStartingInANewFolderAtOnceBothLand) {
  zarntest::Scratch s;
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const fs::path dir = s.Dir() / std::to_string(round) / "out";
    std::atomic<int> ready{0};
    bool ok[2] = {};
    std::string error[2];
    auto frame = [&](int i) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      ok[i] = zarn::host::WriteFileAtomically((dir / (i == 0 ? "f0" : "f1")).string(), bytes, error[i]);
    };
    std::thread a(frame, 0), b(frame, 1);
    a.join();
    b.join();
    ASSERT_TRUE(ok[0]) << error[0];
    ASSERT_TRUE(ok[1]) << error[1];
  }
}

}  // namespace
