/*
 * Builds one configuration block from the filter's defaults, an optional file and optional flag
 * overrides, then runs the planned frames through it. When resuming, outputs that are already
 * complete are skipped and cut-short ones are queued again. Workers each own a filter loaded with
 * the same block and pull frame indices from a shared atomic counter, so no frame is taken twice.
 * Each finished, failed, skipped or interrupted frame is recorded to the optional report and to
 * the callback. The exit code ranks an interrupt above any failure, and any failure above success.
 */
#include "host/runner/run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <thread>

#include "host/runner/atomic_file.h"
#include "host/runner/interrupt.h"
#include "host/runner/progress.h"
#include "host/runner/report.h"
#include "host/runner/scene_file.h"
#include "host/runner/sequence.h"
#include "host/io/codec.h"
#include "platform/files.h"
#include "platform/resources.h"

namespace fs = std::filesystem;

namespace zarn::host {
namespace {

// Bytes as spaced upper-case hex: {0x0A, 0xFF} gives "0A FF". The 4-byte buffer holds " FF" and
// its terminator.
std::string Hex(const std::uint8_t* data, std::size_t size) {
  std::string text;
  char b[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(b, sizeof(b), i ? " %02X" : "%02X", data[i]);
    text += b;
  }
  return text;
}

// "redoing 2 incomplete outputs: out/f.2.png (empty), out/f.3.png (cut
// short in its IDAT chunk)", the first few named.
std::string RedoneMessage(const std::vector<std::string>& redone) {
  // With 7 redone outputs, the first 5 are named, followed by "and 2 more".
  constexpr std::size_t kNamed = 5;
  std::string text = "redoing " + std::to_string(redone.size()) + " incomplete output" +
                     (redone.size() == 1 ? "" : "s") + ": ";
  for (std::size_t i = 0; i < redone.size() && i < kNamed; ++i) text += (i ? ", " : "") + redone[i];
  if (redone.size() > kNamed) text += " and " + std::to_string(redone.size() - kNamed) + " more";
  return text;
}

// Sets a little-endian 32-bit word of the block.
void PutWord(std::vector<std::uint8_t>& block, std::size_t offset, std::uint32_t value) {
  // A block shorter than offset + 4 is left unchanged. Writing 1 stores the bytes 01 00 00 00.
  if (block.size() < offset + 4) return;
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

bool LoadConfigurationFile(ImageFilter& filter, const std::string& path, std::string& error) {
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!io::ReadFile(path, bytes, why)) {
    error = path + ": " + why;
    return false;
  }
  // The size is checked before LoadConfigure so that the filter is only ever handed exactly the
  // number of bytes it asked for. On refusal the message shows up to the first 4 bytes in hex.
  const std::uint32_t size = filter.EvaluateConfigure();
  if (bytes.size() != size) {
    error = path + ": a configuration is " + std::to_string(size) + " bytes, this file has " +
            std::to_string(bytes.size());
    return false;
  }
  if (filter.LoadConfigure(bytes.data()) != 1) {
    error = path + ": the filter refuses this configuration (" +
            Hex(bytes.data(), std::min<std::size_t>(bytes.size(), 4)) + " is not its identifier)";
    return false;
  }
  return true;
}

bool BuildConfiguration(const PluginHost& host, const std::string& configPath, std::optional<bool> horizontal,
                        std::optional<bool> vertical, std::vector<std::uint8_t>& block, std::string& error) {
  // A throwaway filter is used only to produce the block. The workers get their own filters later.
  FilterPtr filter = host.CreateFilter(error);
  if (!filter) return false;
  if (!configPath.empty() && !LoadConfigurationFile(*filter, configPath, error)) return false;
  const std::uint32_t size = filter->EvaluateConfigure();
  // A requested size above 1 MiB (1,048,576 bytes) is refused before any allocation. A size of
  // zero counts as no configuration.
  if (size > (1u << 20)) {
    error = host.Path() + ": the filter asks for a " + std::to_string(size) + "-byte configuration";
    return false;
  }
  block.assign(size, 0);
  if (size == 0 || filter->SaveConfigure(block.data()) != 1) {
    error = host.Path() + ": the filter saves no configuration";
    return false;
  }
  return ApplyFlags(host, *filter, block, horizontal, vertical, error);
}

bool ApplyFlags(const PluginHost& host, ImageFilter& filter, std::vector<std::uint8_t>& block,
                std::optional<bool> horizontal, std::optional<bool> vertical, std::string& error) {
  // With neither flag given, the block is left as saved and the filter is not reloaded.
  if (!horizontal && !vertical) return true;
  if (horizontal) PutWord(block, 4, *horizontal ? 1 : 0);
  if (vertical) PutWord(block, 8, *vertical ? 1 : 0);
  if (filter.LoadConfigure(block.data()) == 1) return true;
  error = host.Path() + ": the filter refuses the flags";
  return false;
}

int AutoJobs(const std::vector<Frame>& frames) {
  // Processors are capped at kMostJobs. This value is returned unchanged whenever the first input
  // cannot be measured.
  int jobs = std::min(platform::UsableProcessors(), kMostJobs);
  std::error_code ec;
  // Only a plain file is peeked at: a pipe's bytes are the frame's, once.
  if (frames.empty() || !fs::is_regular_file(platform::PathFromUtf8(frames.front().input), ec)) return jobs;
  // A header is at the start of the file; a megabyte holds any real one.
  std::vector<std::uint8_t> head(std::size_t{1} << 20);
  std::FILE* file = platform::OpenUtf8(frames.front().input, "rb");
  if (!file) return jobs;
  // A file shorter than the buffer shrinks it to the bytes actually read.
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  const io::Codec* codec = io::CodecForBytes(head);
  std::uint64_t pixels = 0;
  const std::uint64_t memory = platform::UsableMemory();
  if (!codec || !codec->ClaimedPixels(head, pixels) || memory == 0) return jobs;
  // The maximum of 1 avoids a division by zero. For example, 2,073,600 pixels at 16 bytes is
  // 33,177,600 bytes per frame, and with 100,000,000 bytes of memory the clamp yields 3 jobs.
  const std::uint64_t frameBytes = std::max<std::uint64_t>(1, pixels * codec->PeakBytesPerPixel());
  return static_cast<int>(std::clamp<std::uint64_t>(memory / frameBytes, 1, static_cast<std::uint64_t>(jobs)));
}

int Run(const PluginHost& host, const RunOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  FramePlan plan;
  std::string error;
  PlanFailure planFailure;
  if (!PlanFrames(options.in, options.out, options.frames, plan, error, planFailure)) {
    std::fprintf(stderr, "zarn: %s\n", error.c_str());
    // A missing input is a failed run, and any other planning error is a usage error.
    return planFailure == PlanFailure::MissingInput ? kExitFailed : kExitUsage;
  }
  // The configuration and scene files are inputs: one missing or unreadable
  // fails the run as a missing frame would.
  std::vector<std::uint8_t> block;
  if (!BuildConfiguration(host, options.config, options.horizontal, options.vertical, block, error)) {
    std::fprintf(stderr, "zarn: %s\n", error.c_str());
    return kExitFailed;
  }
  std::unique_ptr<SceneFile> scene;
  if (!options.scene.empty() && !(scene = SceneFile::Read(options.scene, error))) {
    std::fprintf(stderr, "zarn: %s\n", error.c_str());
    return kExitFailed;
  }
  std::unique_ptr<Report> report;
  if (!options.report.empty() && !(report = Report::Open(options.report, error))) {
    std::fprintf(stderr, "zarn: %s\n", error.c_str());
    return kExitFailed;
  }
  // Workers call this concurrently. Report::Line serialises the report writes, but onFrame must
  // tolerate parallel calls.
  auto record = [&](const Frame& frame, const char* status, const std::string& why, double seconds) {
    const FrameRecord finished{frame.input, frame.output, frame.number, status, seconds, why};
    if (report) report->Frame(finished);
    if (options.onFrame) options.onFrame(finished);
  };

  if (options.resume) {
    // A killed run can leave temporaries beside the frames it was writing.
    std::vector<std::string> outputs;
    for (const Frame& frame : plan.frames) outputs.push_back(frame.output);
    // Runs over every planned output before any existence check, so a leftover temporary never
    // counts as an output.
    RemoveStaleTemporaries(outputs);
  }
  std::vector<Frame> todo;
  int skipped = 0;
  std::vector<std::string> redone;  // "out/f.7.png (empty)"
  for (const Frame& frame : plan.frames) {
    std::error_code ec;
    // An error from exists reads as absent, so that frame is rendered again.
    if (options.resume && fs::exists(platform::PathFromUtf8(frame.output), ec)) {
      // Only a whole output is kept: a crash, a full disk or another tool
      // may have left one cut short.
      std::string why;
      const io::Codec* codec = io::CodecForName(frame.output);
      // An output with no known codec is never trusted and is always redone.
      if (codec && codec->Complete(frame.output, why)) {
        ++skipped;
        record(frame, "skipped", "", 0);
        continue;
      }
      redone.push_back(frame.output + " (" + why + ")");
    }
    todo.push_back(frame);
  }
  if (!redone.empty()) std::fprintf(stderr, "zarn: %s\n", RedoneMessage(redone).c_str());

  // An output folder that cannot be written fails the run before any frame
  // is read and rendered for nothing.
  std::vector<std::string> outputs;
  for (const Frame& frame : todo) outputs.push_back(frame.output);
  // Only the frames still to do are checked, so folders holding only skipped outputs need not be
  // writable.
  if (!CheckFoldersWritable(outputs, error)) {
    std::fprintf(stderr, "zarn: %s\n", error.c_str());
    return kExitFailed;
  }
  const int asked = options.jobs == kJobsAuto ? AutoJobs(todo) : options.jobs;
  // Jobs never exceed the frames left and are never below 1. Asking for 8 with 3 frames gives 3;
  // with 0 frames it gives 1.
  const int jobs = std::max(1, std::min<int>(asked, static_cast<int>(std::max<std::size_t>(todo.size(), 1))));
  std::vector<FilterPtr> filters;
  for (int j = 0; j < jobs; ++j) {
    FilterPtr filter = host.CreateFilter(error);
    if (!filter) {
      std::fprintf(stderr, "zarn: %s\n", error.c_str());
      return kExitFailed;
    }
    // Any filter refusing the block fails the whole run before a single frame is read.
    if (filter->LoadConfigure(block.data()) != 1) {
      std::fprintf(stderr, "zarn: %s: the filter refuses its own configuration\n", host.Path().c_str());
      return kExitFailed;
    }
    // The scene is only read while frames render, so the workers share it.
    if (scene) filter->SetHostInterface(&scene->Nodes());
    filters.push_back(std::move(filter));
  }

  // The total counts only frames to render, so skipped frames never advance the bar.
  Progress progress(stderr, options.progress, static_cast<int>(todo.size()), "frames");
  std::atomic<std::size_t> next{0};
  std::atomic<int> failed{0};
  std::atomic<int> done{0};
  std::atomic<int> interrupted{0};
  std::atomic<bool> toldNotHeld{false};

  auto worker = [&](ImageFilter& filter) {
    auto info = std::make_unique<ImageFilterInfo>();
    PixelMoves moves;
    for (;;) {
      // Checked before taking an index, so after an interrupt no new frame is started by any
      // worker.
      if (Interrupted()) return;
      const std::size_t index = next.fetch_add(1);
      if (index >= todo.size()) return;
      const Frame& frame = todo[index];
      const auto began = std::chrono::steady_clock::now();
      auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); };
      // Says why the frame failed (named by the file at fault) and goes on.
      auto fail = [&](const std::string& name, const std::string& why) {
        progress.Message("zarn: " + name + ": " + why);
        ++failed;
        record(frame, "failed", why, seconds());
      };
      auto abandon = [&] {
        ++interrupted;
        record(frame, "interrupted", "interrupted", seconds());
      };
      // A frame too large for this machine fails alone; the others go on.
      try {
        std::string why;
        // Declared first, so the image lets go of them before they go.
        std::vector<std::unique_ptr<RenderInfo>> rendered;
        io::Image image;
        if (!io::Read(frame.input, image, why, options.limits)) {
          fail(frame.input, why);
          continue;
        }
        // The plain load skips the exchange once the message has gone out. The exchange ensures
        // only one worker prints it.
        if (!toldNotHeld.load()) {
          const std::string notHeld = NotHeldMessage(frame.input, frame.output, image);
          if (!notHeld.empty() && !toldNotHeld.exchange(true)) progress.Message(notHeld);
        }
        // Every frame was rendered by the scene's camera at its own number.
        if (scene && !AttachScene(image, *scene, frame.number, rendered, why)) {
          fail(frame.input, why);
          continue;
        }
        info->cursorRange = FrameRange(static_cast<int>(plan.first), static_cast<int>(plan.last),
                                       static_cast<int>(frame.number));
        info->spanRange = FrameRange(static_cast<int>(plan.first), static_cast<int>(plan.last),
                                     static_cast<int>(frame.number));
        if (!RenderFrame(filter, image, info.get(), nullptr, moves, why)) {
          // A render that fails because of an interrupt counts as interrupted rather than failed,
          // and it ends this worker.
          if (Interrupted()) return abandon();
          fail(frame.input, why);
          continue;
        }
        if (Interrupted()) return abandon();  // nothing of this frame is written
        if (!WriteImage(frame.output, image, why)) {
          if (Interrupted()) return abandon();
          fail(frame.output, why);
          continue;
        }
        ++done;
        record(frame, "done", "", seconds());
        progress.Step();
      } catch (const std::bad_alloc&) {
        // The frame counts as failed and the loop continues with the next index.
        fail(frame.input, "not enough memory for this frame");
      }
    }
  };

  // A single job runs on the calling thread without spawning one.
  if (jobs == 1) {
    worker(*filters[0]);
  } else {
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) threads.emplace_back(worker, std::ref(*filters[j]));
    for (std::thread& t : threads) t.join();
  }
  progress.Finish();

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // An interrupt yields kExitAborted even when frames also failed.
  const int code = Interrupted() ? kExitAborted : failed > 0 ? kExitFailed : kExitOk;
  if (report)
    report->Summary({static_cast<int>(plan.frames.size()), done.load(), skipped, failed.load(), interrupted.load(),
                     jobs, seconds, code});
  if (Interrupted()) {
    RemoveTemporaries();
    FreshLineAfterInterrupt(stderr, options.progress);
    std::fprintf(stderr, "zarn: interrupted after %d of %zu frames; finished frames are kept\n", done.load(),
                 todo.size());
    return code;
  }
  if (!options.quiet) {
    std::fprintf(stderr, "zarn: %d frame%s written, %d failed, %d skipped in %.1f s\n", done.load(),
                 done == 1 ? "" : "s", failed.load(), skipped, seconds);
  }
  return code;
}

}  // namespace zarn::host
