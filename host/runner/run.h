// The post-production queue: frames from IN through the mirror filter to
// OUT, one filter object per worker, outputs written whole or not at all.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/runner/atomic_file.h"
#include "host/runner/frame.h"
#include "host/io/image_io.h"
#include "host/runner/plugin_host.h"
#include "host/runner/report.h"
#include "host/runner/sequence.h"

namespace zarn::host {

// One table for every command: 0 done; 1 some frame or file failed (an
// input missing, a file unreadable or unwritable, an argument only the
// operation itself can judge refused); 2 a usage error (an unknown option,
// a malformed or out-of-range value); 130 interrupted.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitAborted = 130 };

// --jobs auto: one frame per processor this process may use, and no more
// frames at once than its memory holds (see AutoJobs).
constexpr int kJobsAuto = 0;
constexpr int kMostJobs = 256;

struct RunOptions {
  std::string in;
  std::string out;
  std::string config;  // a saved 12-byte block, or empty
  std::string scene;   // a scene file (JSON) whose camera rendered the frames, or empty
  std::string report;  // a file to append a JSON line per frame to, or empty
  std::optional<bool> horizontal;
  std::optional<bool> vertical;
  std::optional<FrameList> frames;
  int jobs = kJobsAuto;  // frames at once, or kJobsAuto
  io::ReadLimits limits;  // frames claiming more are refused before they are read
  bool resume = false;
  bool progress = false;  // draw the progress line (stderr is a terminal)
  bool quiet = false;     // no summary line
  // Called with each frame's record as it finishes, from the worker that
  // did it (so possibly from several threads at once).
  std::function<void(const FrameRecord&)> onFrame;
};

// The frames --jobs auto runs at once: the processors this process may run
// on (affinity mask, cgroup CPU quota), and no more frames than fit in the
// memory it may take (cgroup limit or available memory), a frame counted
// at its type's peak bytes a pixel times the pixels the first input's
// header claims. At least 1, at most kMostJobs.
int AutoJobs(const std::vector<Frame>& frames);

// Runs the queue and answers the exit code; messages go to stderr.
int Run(const PluginHost& host, const RunOptions& options);

// The configuration block for the run: the filter's default, then the file
// (LoadConfigure), then the flag overrides (through a block given to
// LoadConfigure). False with a message naming the file.
bool BuildConfiguration(const PluginHost& host, const std::string& configPath, std::optional<bool> horizontal,
                        std::optional<bool> vertical, std::vector<std::uint8_t>& block, std::string& error);

// Sets the flags a configuration block carries (words at offsets 4 and 8)
// and loads the block into the filter; false with a message when refused.
bool ApplyFlags(const PluginHost& host, ImageFilter& filter, std::vector<std::uint8_t>& block,
                std::optional<bool> horizontal, std::optional<bool> vertical, std::string& error);

// Loads a saved block file into the filter exactly as the host restores it.
bool LoadConfigurationFile(ImageFilter& filter, const std::string& path, std::string& error);

}  // namespace zarn::host
