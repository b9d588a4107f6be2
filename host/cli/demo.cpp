// `zarn demo`: a short sequence drawn with the toolkit, mirrored with the
// default configuration and with both flags, a contact sheet, and, where
// the Windows build is there, the same frames through ZARN.FLT under Wine.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "canvas/canvas.h"
#include "host/cli/commands.h"
#include "host/io/image_io.h"
#include "host/runner/run.h"
#include "host/cli/tiny_font.h"
#include "platform/files.h"
#include "platform/module.h"

namespace fs = std::filesystem;

namespace zarn::host {
namespace {

// Frames are numbered 1 to 8 in file names, while DrawSample is given 0 to 7. So frame 1 draws the
// start of the motion and frame 8 its end.
constexpr int kFrames = 8;
// WriteContactSheet reads every PNG it shows with a stride of kWidth and averages 2x2 blocks.
// Every input and output frame must therefore be exactly this size: 320x180 gives 160x90 cells.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// One mirrored run. An empty optional leaves that axis to the filter's own configuration: Run gets
// nullopt, and the Wine command line omits the flag.
struct Variant {
  const char* folder;
  const char* label;
  std::optional<bool> horizontal;
  std::optional<bool> vertical;
};

// The order here is the order of the contact-sheet columns after INPUT, and the order in which the
// native and Wine runs are made.
const Variant kVariants[] = {
    {"mirror-default", "DEFAULT: LEFT-RIGHT", std::nullopt, std::nullopt},
    {"mirror-both", "BOTH: HALF TURN", true, true},
};

// FrameName(1, "png") gives "frame.0001.png". This is what the pattern "frame.%04d.png" handed to
// Run expands to, so the files written here are the ones Run finds.
std::string FrameName(int frame, const char* ext) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame.%04d.%s", frame, ext);
  return name;
}

// False also when either file cannot be read, so a missing Wine output counts as different.
bool SameBytes(const fs::path& a, const fs::path& b) {
  std::vector<std::uint8_t> x, y;
  std::string error;
  return io::ReadFile(platform::Utf8FromPath(a), x, error) && io::ReadFile(platform::Utf8FromPath(b), y, error) && x == y;
}

// Each frame is written twice from one drawing: a 3-channel 16-bit PNG, then an OpenEXR with R, G,
// B and Z. The first write that fails stops the loop, with its message in error.
bool WriteInputs(const fs::path& dir, std::string& error) {
  for (int f = 1; f <= kFrames; ++f) {
    io::Image image;
    if (!io::Allocate(image, kWidth, kHeight, BMM_CHAN_FLOAT, error)) return false;
    // Passing f - 1 with kFrames makes DrawSample's span 7. Frame 1 draws position 0 of 7 and
    // frame 8 draws position 7 of 7.
    DrawSample(*image.bitmap, f - 1, kFrames);
    image.type = io::FileType::Png;
    image.pngChannels = 3;
    image.pngDepth = 16;
    if (!WriteImage(platform::Utf8FromPath(dir / FrameName(f, "png")), image, error)) return false;
    image.type = io::FileType::Exr;
    // image is a fresh local on each pass, so the channel list starts empty and ends with exactly
    // these four.
    for (const char* name : {"R", "G", "B", "Z"}) {
      io::ExrChannel channel;
      channel.name = name;
      channel.pixelType = name[0] == 'Z' ? 2 : 1;  // float depth, half colour
      image.exr.push_back(channel);
    }
    // Inclusive corners: the far corner is (319, 179) for a 320x180 frame.
    image.dataWindow[2] = image.displayWindow[2] = kWidth - 1;
    image.dataWindow[3] = image.displayWindow[3] = kHeight - 1;
    // Runs after the channel list and windows are set, and before the OpenEXR write; a failure
    // aborts the whole input set.
    if (!io::Repaint(image, error)) return false;
    if (!WriteImage(platform::Utf8FromPath(dir / FrameName(f, "exr")), image, error)) return false;
  }
  return true;
}

// Input and outputs side by side at half size, one row per frame.
bool WriteContactSheet(const fs::path& dir, std::string& error) {
  // With these values the cells are 160x90. The sheet is 34 + 3 * 164 = 526 pixels wide and 16 + 8
  // * 94 + 4 = 772 high.
  const int cellW = kWidth / 2, cellH = kHeight / 2, gap = 4, header = 16, margin = 34;
  const int columns = 1 + static_cast<int>(std::size(kVariants));
  const int width = margin + columns * (cellW + gap);
  const int height = header + kFrames * (cellH + gap) + gap;
  io::Image sheet;
  if (!io::Allocate(sheet, width, height, 0, error)) return false;
  sheet.type = io::FileType::Png;
  sheet.pngChannels = 3;
  sheet.pngDepth = 8;
  Canvas canvas(nullptr, nullptr, sheet.bitmap.get());
  // Fills the background straight into the pixel array, one entry per sheet pixel, before anything
  // is drawn over it.
  for (int i = 0; i < width * height; ++i) canvas.pixels[i] = {8000, 8000, 9000, 65535};
  canvas.SetDrawColor({60000, 60000, 60000, 65535});
  DrawLabel(canvas, margin, 4, "INPUT");
  for (int v = 0; v < static_cast<int>(std::size(kVariants)); ++v)
    DrawLabel(canvas, margin + (v + 1) * (cellW + gap), 4, kVariants[v].label);
  for (int f = 1; f <= kFrames; ++f) {
    const int top = header + (f - 1) * (cellH + gap);
    canvas.SetDrawColor({60000, 60000, 60000, 65535});
    // The frame number sits beside its row, roughly centred on the 90-pixel cell.
    DrawLabel(canvas, 4, top + cellH / 2 - 3, std::to_string(f));
    for (int c = 0; c < columns; ++c) {
      // Column 0 is the input folder; column c is variant c - 1's folder. Only the PNG outputs are
      // shown.
      const fs::path file = (c == 0 ? dir / "input" : dir / kVariants[c - 1].folder) / FrameName(f, "png");
      io::Image image;
      // A frame that cannot be read back stops the sheet, with the file's path put before the
      // reader's message.
      if (!io::Read(platform::Utf8FromPath(file), image, error)) {
        error = platform::Utf8FromPath(file) + ": " + error;
        return false;
      }
      const BMM_Color_64* p = image.storage->Pixels();
      const int left = margin + c * (cellW + gap);
      for (int y = 0; y < cellH; ++y)
        for (int x = 0; x < cellW; ++x) {
          unsigned sum[3] = {0, 0, 0};
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
              // A 2x2 box average: cell pixel (x, y) takes source pixels (2x..2x+1, 2y..2y+1), so
              // cell (3, 1) averages (6, 2), (7, 2), (6, 3) and (7, 3). Four 16-bit values sum to
              // at most 262140, which fits in unsigned, and dividing by 4 brings the result back
              // into 16 bits.
              const BMM_Color_64& s = p[(2 * y + dy) * kWidth + 2 * x + dx];
              sum[0] += s.r;
              sum[1] += s.g;
              sum[2] += s.b;
            }
          canvas.PlotColor(static_cast<float>(left + x), static_cast<float>(top + y),
                           {static_cast<std::uint16_t>(sum[0] / 4), static_cast<std::uint16_t>(sum[1] / 4),
                            static_cast<std::uint16_t>(sum[2] / 4), 65535});
        }
    }
  }
  canvas.Store();
  return WriteImage(platform::Utf8FromPath(dir / "contact-sheet.png"), sheet, error);
}

// The text the command prints, or empty when it could not be run.
std::string OutputOf(const std::string& command, const fs::path& scratch) {
  std::error_code ec;
  // Both streams go to the scratch file, and stdin comes from /dev/null so the command cannot wait
  // for input.
  const std::string full = command + " >" + platform::ShellQuote(platform::Utf8FromPath(scratch)) + " 2>&1 </dev/null";
  const int code = platform::ExitCodeOf(std::system(full.c_str()));
  std::vector<std::uint8_t> bytes;
  std::string error;
  std::string text;
  if (io::ReadFile(platform::Utf8FromPath(scratch), bytes, error)) text.assign(bytes.begin(), bytes.end());
  fs::remove(scratch, ec);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Only exit code 3 passes the text on. Any other code, 0 included, gives empty, which the caller
  // reads as "nothing to report".
  return code == 3 ? text : std::string();
}

// The same runs through the Windows build under Wine, through the launcher
// the tests use; answers a line for the summary.
std::string CompareWithWine(const fs::path& outDir) {
  std::error_code ec;
  // Absolute, because each Wine command first changes into this folder and then uses paths
  // relative to it.
  const fs::path dir = fs::absolute(outDir, ec);
  const fs::path self = platform::PathFromUtf8(platform::ExecutablePath());
  // The build folder is taken to be three levels above this executable. The Windows runner is
  // looked for at build/win32/bin/zarn.exe, at the same depth.
  const fs::path build = self.parent_path().parent_path().parent_path();
  const fs::path windows = build / "win32" / "bin" / "zarn.exe";
  // With ec, equivalent answers false when either path is missing, so a missing Windows build
  // falls through to the checks below.
  if (fs::equivalent(self, windows, ec)) return "this is the Windows runner; nothing to compare against";
  const fs::path launcher = build.parent_path() / "cmake" / "wine-run.sh";
  // An installed zarn has no checkout around it to compare with.
  if (!fs::exists(launcher, ec)) return "compared only in a built checkout (this zarn is installed); skipped";
  const std::string wine = platform::ShellQuote(platform::Utf8FromPath(launcher));
  // The launcher says why when this machine cannot run Windows programs.
  const std::string cannot = OutputOf(wine + " --check", dir / ".wine-check");
  // Non-empty only when the launcher's --check exited with code 3, and then it holds its reason.
  if (!cannot.empty()) return "not run here: " + cannot;
  if (!fs::exists(windows, ec)) return "no Windows build (" + platform::Utf8FromPath(windows) + "); skipped";
  std::fprintf(stderr, "zarn: running the same frames through the Windows build under Wine...\n");
  const fs::path log = dir / "wine.log";
  int compared = 0;
  std::vector<std::string> different;
  for (const Variant& v : kVariants) {
    for (const char* ext : {"png", "exr"}) {
      // The command changes into dir, so input/frame.%04d.EXT and wine/FOLDER/frame.%04d.EXT
      // resolve beside the native outputs.
      std::string command = platform::ShellChangeDirectory(platform::Utf8FromPath(dir)) + " && " + wine + " " +
                            platform::ShellQuote(platform::Utf8FromPath(windows)) + " run " +
                            platform::ShellQuote(std::string("input/frame.%04d.") + ext) + " " +
                            platform::ShellQuote(std::string("wine/") + v.folder + "/frame.%04d." + ext);
      // Flags are added exactly as the native run sets them, so both runs use the same
      // configuration.
      if (v.horizontal) command += std::string(" --horizontal ") + (*v.horizontal ? "on" : "off");
      if (v.vertical) command += std::string(" --vertical ") + (*v.vertical ? "on" : "off");
      // Appended, so all four runs share one log.
      command += " >>" + platform::ShellQuote(platform::Utf8FromPath(log)) + " 2>&1 </dev/null";
      // Any non-zero status from the shell stops the comparison at once; that summary line makes
      // the demo fail.
      if (std::system(command.c_str()) != 0)
        return std::string("the Windows runner failed (see ") + platform::Utf8FromPath(log) + ")";
      for (int f = 1; f <= kFrames; ++f) {
        const std::string name = FrameName(f, ext);
        // At most 2 variants x 2 formats x 8 frames = 32 files compared.
        ++compared;
        if (!SameBytes(dir / v.folder / name, dir / "wine" / v.folder / name))
          different.push_back(std::string(v.folder) + "/" + name);
      }
    }
  }
  // An empty log is removed. When the size cannot be read, file_size answers the all-ones value,
  // so the log is kept.
  if (fs::file_size(log, ec) == 0) fs::remove(log, ec);
  if (different.empty())
    return "ZARN.FLT under Wine wrote byte-identical outputs (" + std::to_string(compared) + " files)";
  // Only the first differing file is named; the count covers them all.
  std::string text = "DIFFERENT from the native outputs: " + std::to_string(different.size()) + " of " +
                     std::to_string(compared) + " files, first " + different.front();
  return text;
}

}  // namespace

// The order matters. The inputs must exist before Run, and the contact sheet reads the PNG outputs
// Run wrote. The Wine comparison comes last because it compares against those same outputs.
int DemoCommand(const PluginHost& host, const std::string& outDir, bool progress) {
  const fs::path dir = platform::PathFromUtf8(outDir);
  std::string error;
  std::error_code ec;
  // Only the input folder is made here; any error stops the demo before anything is drawn.
  fs::create_directories(dir / "input", ec);
  if (ec) {
    std::fprintf(stderr, "zarn: cannot make %s (%s)\n", platform::Utf8FromPath(dir / "input").c_str(), ec.message().c_str());
    return kExitFailed;
  }
  if (!WriteInputs(dir / "input", error)) {
    std::fprintf(stderr, "zarn: demo: %s\n", error.c_str());
    return kExitFailed;
  }
  for (const Variant& v : kVariants) {
    for (const char* ext : {"png", "exr"}) {
      RunOptions options;
      options.in = platform::Utf8FromPath(dir / "input" / (std::string("frame.%04d.") + ext));
      options.out = platform::Utf8FromPath(dir / v.folder / (std::string("frame.%04d.") + ext));
      options.horizontal = v.horizontal;
      options.vertical = v.vertical;
      // Two frames at a time, whatever the machine.
      options.jobs = 2;
      options.progress = progress;
      options.quiet = true;
      const int code = Run(host, options);
      // The first run that does not finish cleanly ends the demo with Run's own exit code; no
      // sheet is written.
      if (code != kExitOk) return code;
    }
  }
  if (!WriteContactSheet(dir, error)) {
    std::fprintf(stderr, "zarn: demo: %s\n", error.c_str());
    return kExitFailed;
  }
  // Skips are reported in the summary but are not failures.
  const std::string wine = CompareWithWine(dir);
  std::printf("zarn demo: results in %s/\n", platform::Utf8FromPath(dir).c_str());
  std::printf("  input/             %d frames %dx%d: 16-bit PNG, and half-float EXR with depth Z\n", kFrames,
              kWidth, kHeight);
  std::printf("  mirror-default/    mirrored with the filter's default configuration (left-right)\n");
  std::printf("  mirror-both/       mirrored with both flags on (a half turn; Z moves with its pixel)\n");
  std::printf("  contact-sheet.png  input and both results side by side, one row per frame\n");
  std::printf("  Windows build:     %s\n", wine.c_str());
  // rfind(prefix, 0) == 0 tests for a prefix. Only a byte difference or a failed Windows run fails
  // the demo; every "skipped" or "not run here" line still gives kExitOk.
  return wine.rfind("DIFFERENT", 0) == 0 || wine.rfind("the Windows runner failed", 0) == 0 ? kExitFailed
                                                                                             : kExitOk;
}

}  // namespace zarn::host
