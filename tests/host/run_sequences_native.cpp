// The runner end to end over sequences: failures, full disks, vanishing
// folders, resume, jobs and interruption.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "made_files.h"
#include "platform/gdi.h"
#include "platform/module.h"
#include "end_to_end.h"
#include "runner.h"
#include "support/bitmaps.h"

namespace fs = std::filesystem;
using zarn::io::Image;
using namespace zarntest;

namespace {

// ---- Sequences: failures, resume, jobs ------------------------------------------

TEST(Runner, FailedFrameLeavesNoFileAndOthersAreKept) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  Save(s.Path("in/f.0001.png"), PositionImage(3, 2));
  WriteBytes(s.Path("in/f.0002.png"), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
  Save(s.Path("in/f.0003.png"), PositionImage(3, 2));
  const Result r = s.Zarn({"run", "in/f.%04d.png", "out/f.%04d.png", "--jobs", "2"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zarn: in/f.0002.png: truncated PNG\nzarn: 2 frames written, 1 failed, 0 skipped in T s\n");
  EXPECT_EQ(FilesIn(s.Dir() / "out"), (std::vector<std::string>{"f.0001.png", "f.0003.png"}));
}

// shot.####.png in, shot.@@@@.png out, a frame list with a step: only the
// frames named are written, and the closing line counts them.
TEST(Runner, HashAndAtPatternsWithAFrameList) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  std::vector<std::vector<BMM_Color_64>> frames;
  for (int f = 1001; f <= 1006; ++f) {
    Image image = PositionImage(3, 2);
    image.storage->Pixels()[0].b = static_cast<std::uint16_t>(f);
    Save(s.Path("in/shot." + std::to_string(f) + ".png"), image);
    frames.push_back(PixelsOf(image));
  }
  const Result r = s.Zarn({"run", "in/shot.####.png", "out/shot.@@@@@.png", "--frames", "1006,1001-1005x2"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zarn: 4 frames written, 0 failed, 0 skipped in T s\n");
  EXPECT_EQ(FilesIn(s.Dir() / "out"),
            (std::vector<std::string>{"shot.01001.png", "shot.01003.png", "shot.01005.png", "shot.01006.png"}));
  for (int f : {1001, 1003, 1005, 1006})
    ExpectMirrored(frames[f - 1001], PixelsOf(Load(s.Path("out/shot.0" + std::to_string(f) + ".png"))), 3, 2,
                   true, false);
}

// Hostile frames in a sequence fail one by one, each with its reason, before
// their claims are allocated; the frames around them are written.
TEST(Runner, HostileFramesFailAloneAndTheOthersAreWritten) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  Save(s.Path("in/f.1.png"), PositionImage(3, 2));
  WriteBytes(s.Path("in/f.2.png"), MadePng(100000, 100000, 8, 6, Deflated({0, 1, 2, 3, 4})));
  WriteBytes(s.Path("in/f.3.png"), MadePng(60000, 60000, 8, 6, Deflated({0, 1, 2, 3, 4})));
  // Two rows of one pixel, then 100 MB of zeros in the same stream.
  WriteBytes(s.Path("in/f.4.png"), MadePng(1, 2, 8, 6, Deflated({0, 1, 2, 3, 4, 0, 5, 6, 7, 8}, 100 << 20)));
  Save(s.Path("in/f.5.png"), PositionImage(3, 2));
  // One frame at a time, so the failures are named in frame order.
  const Result r = s.Zarn({"run", "in/f.%d.png", "out/f.%d.png", "--jobs", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(
      r.err,
      "zarn: in/f.2.png: unsupported PNG size (100000x100000); zarn reads 1 to 65535 pixels each way\n"
      "zarn: in/f.3.png: the header claims 60000x60000 pixels, more than the limit of 134217728 pixels a "
      "frame (--max-pixels N raises it)\n"
      "zarn: in/f.4.png: corrupt PNG (its image data goes on past the last row)\n"
      "zarn: 2 frames written, 3 failed, 0 skipped in T s\n");
  EXPECT_EQ(FilesIn(s.Dir() / "out"), (std::vector<std::string>{"f.1.png", "f.5.png"}));
}

// Runs zarn over a sequence one frame at a time, with one input frame a
// named pipe (`gate`): once zarn opens it to read that frame, every frame
// before it is written, and the shell command `meanwhile` runs; then the
// first `feedBytes` bytes of `feed` come through the pipe and zarn goes on.
// The order is kept by the pipe itself; the loop only ends the wait should
// zarn stop without reading the gate.
Result ZarnThroughGate(const Scratch& s, std::vector<std::string> words, const std::string& gate,
                       const std::string& meanwhile, const std::string& feed, std::size_t feedBytes) {
  const char* bin = std::getenv("ZARN_BIN");
  EXPECT_NE(bin, nullptr) << "ZARN_BIN is not set";
  std::string zarn = platform::ShellQuote((fs::path(bin ? bin : ".") / "zarn").string());
  for (const std::string& w : words) zarn += " " + platform::ShellQuote(w);
  const std::string pipe = platform::ShellQuote(gate);
  const std::string script = "mkfifo " + pipe + " || exit 99; " + zarn + " >.stdout 2>.stderr & p=$!; " +
                             "{ while kill -0 $p 2>/dev/null; do sleep 0.1; done; : <>" + pipe + "; } & " +
                             "exec 3>" + pipe + "; " + meanwhile + "; head -c " + std::to_string(feedBytes) +
                             " " + platform::ShellQuote(feed) +
                             " >&3; exec 3>&-; wait $p; rc=$?; wait; exit $rc";
  const std::string command =
      platform::ShellChangeDirectory(s.Dir().string()) + " && bash -c " + platform::ShellQuote(script);
  Result result;
  result.code = platform::ExitCodeOf(std::system(command.c_str()));
  result.out = TextOf(s.Path(".stdout"));
  result.err = WithoutRunTime(TextOf(s.Path(".stderr")));
  fs::remove(s.Dir() / ".stdout");
  fs::remove(s.Dir() / ".stderr");
  return result;
}

// Frames that change between the listing and the reading (emptied, cut,
// removed, rewritten), and one whose bytes end early while it is read: each
// fails with its reason and the untouched frame is written.
TEST(Runner, FramesThatChangeUnderTheRunFailOneByOne) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  Save(s.Path("good.png"), PositionImage(3, 2));
  for (int f = 2; f <= 6; ++f)
    fs::copy_file(s.Path("good.png"), s.Path("in/f." + std::to_string(f) + ".png"));
  // One frame at a time, in order, as the messages are.
  const Result r = ZarnThroughGate(s, {"run", "in/f.%d.png", "out/f.%d.png", "--jobs", "1"}, "in/f.1.png",
                                   ": >in/f.2.png; truncate -s 40 in/f.3.png; rm in/f.4.png; "
                                   "printf hello >in/f.5.png",
                                   "good.png", 50);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "zarn: in/f.1.png: truncated PNG\n"
            "zarn: in/f.2.png: empty file\n"
            "zarn: in/f.3.png: truncated PNG\n"
            "zarn: in/f.4.png: no such file\n"
            "zarn: in/f.5.png: not a PNG or OpenEXR image\n"
            "zarn: 1 frame written, 5 failed, 0 skipped in T s\n");
  EXPECT_EQ(FilesIn(s.Dir() / "out"), std::vector<std::string>{"f.6.png"});
  ExpectMirrored(PixelsOf(Load(s.Path("good.png"))), PixelsOf(Load(s.Path("out/f.6.png"))), 3, 2, true,
                 false);
}

// The output folder goes away after the first frame is written: the frames
// after it fail by name with the reason, the folder is not made again
// behind the user's back, the finished frame is kept where the folder went,
// and no temporary is left anywhere.
struct VanishCase {
  const char* name;
  const char* meanwhile;
  const char* kept;  // where the finished frame is, or null
};
void PrintTo(const VanishCase& c, std::ostream* os) { *os << c.name; }
class VanishingFolderTest : public testing::TestWithParam<VanishCase> {};

TEST_P(VanishingFolderTest, LaterFramesFailByNameAndNothingIsLeftHalfDone) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  const Image image = PositionImage(5, 4);
  Save(s.Path("in/f.1.png"), image);
  for (int f = 3; f <= 4; ++f)
    fs::copy_file(s.Path("in/f.1.png"), s.Path("in/f." + std::to_string(f) + ".png"));
  const std::size_t size = static_cast<std::size_t>(fs::file_size(s.Path("in/f.1.png")));
  // One frame at a time: the folder goes between the first frame and the rest.
  const Result r = ZarnThroughGate(s, {"run", "in/f.%d.png", "out/f.%d.png", "--jobs", "1"}, "in/f.2.png",
                                   GetParam().meanwhile, "in/f.1.png", size);
  EXPECT_EQ(r.code, 1);
  std::string expected;
  for (int f = 2; f <= 4; ++f)
    expected +=
        "zarn: out/f." + std::to_string(f) + ".png: cannot write (the folder out is no longer there)\n";
  EXPECT_EQ(r.err, expected + "zarn: 1 frame written, 3 failed, 0 skipped in T s\n");
  EXPECT_FALSE(fs::exists(s.Dir() / "out"));
  if (GetParam().kept) {
    EXPECT_EQ(FilesIn(s.Dir() / GetParam().kept), std::vector<std::string>{"f.1.png"});
    ExpectMirrored(PixelsOf(image), PixelsOf(Load(s.Path(std::string(GetParam().kept) + "/f.1.png"))), 5, 4,
                   true, false);
  }
  std::vector<std::string> files = {"in"};
  if (GetParam().kept) files.push_back(GetParam().kept);
  EXPECT_EQ(FilesIn(s.Dir()), files);
}

INSTANTIATE_TEST_SUITE_P(Ways, VanishingFolderTest,
                         testing::Values(VanishCase{"Moved", "mv out moved", "moved"},
                                         VanishCase{"Removed", "rm -r out", nullptr}),
                         [](const testing::TestParamInfo<VanishCase>& p) {
                           return std::string(p.param.name);
                         });

// A small file system of the test's own, where mounting is allowed (as root
// in a container or CI machine); the tests that need one skip elsewhere.
class SmallDisk {
 public:
  SmallDisk(const fs::path& dir, long long kib, bool readOnly) : dir_(dir) {
    fs::create_directories(dir);
    const std::string quoted = platform::ShellQuote(dir.string());
    mounted_ = std::system(("mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs " + quoted +
                            " 2>/dev/null")
                               .c_str()) == 0;
    if (mounted_ && readOnly) std::system(("mount -o remount,ro " + quoted).c_str());
  }
  ~SmallDisk() {
    if (mounted_) std::system(("umount " + platform::ShellQuote(dir_.string())).c_str());
  }
  bool Mounted() const { return mounted_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

// Frames that no codec can shrink, so their written size is known ahead.
Image NoiseImage(int w, int h, std::uint32_t seed) {
  Image image = PositionImage(w, h);
  BMM_Color_64* p = image.storage->Pixels();
  for (int i = 0; i < w * h; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const std::uint32_t a = seed;
    seed = seed * 1664525u + 1013904223u;
    p[i] = BMM_Color_64{static_cast<std::uint16_t>(a >> 16), static_cast<std::uint16_t>(a),
                        static_cast<std::uint16_t>(seed >> 16), static_cast<std::uint16_t>(seed)};
  }
  return image;
}

// PNG is encoded whole and then written; OpenEXR is written as it is
// encoded, so the disk fills in the middle of its chunks.
TEST(Runner, FullDiskKeepsFinishedFramesNamesTheRestAndLeavesNoTemporary) {
  for (const std::string ext : {"png", "exr"}) {
    SCOPED_TRACE(ext);
    Scratch s;
    fs::create_directory(s.Dir() / "in");
    for (int f = 1; f <= 5; ++f) Save(s.Path("in/f." + std::to_string(f) + ".png"), NoiseImage(128, 128, f));
    // The frames as a disk with room has them.
    ASSERT_EQ(s.Zarn({"run", "in/f.%d.png", "roomy/f.%d." + ext}).code, 0);
    const auto frameBytes = static_cast<long long>(fs::file_size(s.Path("roomy/f.1." + ext)));
    // Room for two finished frames and half of a third.
    SmallDisk disk(s.Dir() / "out", (frameBytes * 5 / 2) / 1024 + 4, false);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here (mount needs root)";
    // One frame at a time: the disk fills at the third.
    const Result r = s.Zarn({"run", "in/f.%d.png", "out/f.%d." + ext, "--jobs", "1"});
    EXPECT_EQ(r.code, 1);
    std::string expected;
    for (int f = 3; f <= 5; ++f)
      expected += "zarn: out/f." + std::to_string(f) + "." + ext + ": cannot write (No space left on device)\n";
    EXPECT_EQ(r.err, expected + "zarn: 2 frames written, 3 failed, 0 skipped in T s\n");
    EXPECT_EQ(FilesIn(s.Dir() / "out"), (std::vector<std::string>{"f.1." + ext, "f.2." + ext}));
    for (int f = 1; f <= 2; ++f) {
      const std::string name = "f." + std::to_string(f) + "." + ext;
      EXPECT_TRUE(Bytes(s.Path("out/" + name)) == Bytes(s.Path("roomy/" + name))) << name;
      if (ext == "png")
        ExpectMirrored(PixelsOf(NoiseImage(128, 128, f)), PixelsOf(Load(s.Path("out/" + name))), 128, 128, true,
                       false);
    }
  }
}

// Found before the first frame is read: one message, and a damaged frame
// that reading would have named is never reached.
TEST(Runner, ReadOnlyOutputFolderStopsBeforeAnyFrame) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  for (int f = 1; f <= 2; ++f) Save(s.Path("in/f." + std::to_string(f) + ".png"), PositionImage(3, 2));
  WriteBytes(s.Path("in/f.3.png"), TextBytes("not a picture"));
  SmallDisk disk(s.Dir() / "out", 64, true);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here (mount needs root)";
  // One frame at a time: the disk fills at the third.
  const Result r = s.Zarn({"run", "in/f.%d.png", "out/f.%d.png", "--jobs", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zarn: cannot write into the folder out (Read-only file system)\n");
  EXPECT_TRUE(FilesIn(s.Dir() / "out").empty());
}

TEST(Runner, ResumeSkipsFramesWhoseOutputExists) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  fs::create_directory(s.Dir() / "out");
  for (int f = 1; f <= 3; ++f) Save(s.Path("in/f." + std::to_string(f) + ".png"), PositionImage(3, 2));
  // A complete file, though not the frame this run would write.
  Save(s.Path("out/f.2.png"), PositionImage(5, 1));
  const std::vector<std::uint8_t> kept = Bytes(s.Path("out/f.2.png"));
  Result r = s.Zarn({"run", "in/f.%d.png", "out/f.%d.png", "--resume"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Bytes(s.Path("out/f.2.png")), kept);
  ExpectMirrored(PixelsOf(Load(s.Path("in/f.3.png"))), PixelsOf(Load(s.Path("out/f.3.png"))), 3, 2, true, false);
  // Without --resume the frame is written again.
  r = s.Zarn({"run", "in/f.%d.png", "out/f.%d.png", "--frames", "2-2"});
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectMirrored(PixelsOf(Load(s.Path("in/f.2.png"))), PixelsOf(Load(s.Path("out/f.2.png"))), 3, 2, true, false);
}

TEST(Runner, FramesSelectsARangeAndFoldersWork) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  for (int f = 1; f <= 5; ++f) Save(s.Path("in/f." + std::to_string(f) + ".png"), PositionImage(2, 2));
  ASSERT_EQ(s.Zarn({"run", "in", "out", "--frames", "2-4"}).code, 0);
  EXPECT_EQ(FilesIn(s.Dir() / "out"), (std::vector<std::string>{"f.2.png", "f.3.png", "f.4.png"}));
}

TEST(Runner, JobsGiveTheSameBytes) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  for (int f = 1; f <= 6; ++f) {
    Image image = PositionImage(9, 7);
    image.storage->Pixels()[f].r = 12345;
    Save(s.Path("in/f." + std::to_string(f) + ".png"), image);
    Image exr = ExrFixture(9, 7);
    exr.exr[0].SetValue(static_cast<std::size_t>(f), 7.25f);
    Save(s.Path("in/f." + std::to_string(f) + ".exr"), exr);
  }
  for (const char* ext : {"png", "exr"}) {
    SCOPED_TRACE(ext);
    const std::string in = std::string("in/f.%d.") + ext;
    ASSERT_EQ(s.Zarn({"run", in, std::string("one/f.%d.") + ext, "--vertical", "on"}).code, 0);
    ASSERT_EQ(s.Zarn({"run", in, std::string("two/f.%d.") + ext, "--vertical", "on", "--jobs", "2"}).code, 0);
    for (int f = 1; f <= 6; ++f) {
      const std::string name = "f." + std::to_string(f) + "." + ext;
      EXPECT_EQ(Bytes(s.Path("one/" + name)), Bytes(s.Path("two/" + name))) << name;
    }
  }
}

TEST(Runner, SameFileAsNamedOutputIsReplaced) {
  Scratch s;
  Image in = PositionImage(3, 2);
  Save(s.Path("a.png"), in);
  ASSERT_EQ(s.Zarn({"run", "a.png", "a.png"}).code, 0);
  ExpectMirrored(PixelsOf(in), PixelsOf(Load(s.Path("a.png"))), 3, 2, true, false);
}

// A sequence of identical frames whose outputs are checked whole.
struct InterruptedSequence {
  static constexpr int kFrames = 60, kW = 320, kH = 240;
  Scratch s;
  Image image = PositionImage(kW, kH);
  InterruptedSequence() {
    fs::create_directory(s.Dir() / "in");
    Save(s.Path("in/f.1.png"), image);
    for (int f = 2; f <= kFrames; ++f)
      fs::copy_file(s.Path("in/f.1.png"), s.Path("in/f." + std::to_string(f) + ".png"));
  }
  // Checks every finished output; answers how many there are. Temporaries
  // are counted apart.
  int WholeFrames(int* temporaries = nullptr) {
    int written = 0;
    if (!fs::exists(s.Dir() / "out")) return 0;
    for (const std::string& name : FilesIn(s.Dir() / "out")) {
      SCOPED_TRACE(name);
      if (name.find(".zarn-") != std::string::npos) {
        EXPECT_NE(temporaries, nullptr) << "a temporary was left";
        if (temporaries) ++*temporaries;
        continue;
      }
      if (name[0] == '.') continue;  // not the runner's
      ExpectMirrored(PixelsOf(image), PixelsOf(Load(s.Path("out/" + name))), kW, kH, true, false);
      ++written;
    }
    return written;
  }
};

struct StopCase {
  const char* name;
  const char* signal;
  const char* jobs;
};
class StopTest : public testing::TestWithParam<StopCase> {};

TEST_P(StopTest, LeavesOnlyWholeFramesAndNoTemporaries) {
  InterruptedSequence q;
  const Result r =
      q.s.ZarnInterrupted({"run", "in/f.%d.png", "out/f.%d.png", "--jobs", GetParam().jobs}, "0.15",
                          GetParam().signal);
  // Whenever the signal lands, every output there is a whole frame.
  ASSERT_TRUE(r.code == 130 || r.code == 0) << r.code << " " << r.err;
  const int written = q.WholeFrames();
  if (r.code == 130)
    EXPECT_EQ(r.err, "zarn: interrupted after " + std::to_string(written) + " of " +
                         std::to_string(InterruptedSequence::kFrames) + " frames; finished frames are kept\n");
  else
    EXPECT_EQ(written, InterruptedSequence::kFrames);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopTest,
                         testing::Values(StopCase{"CtrlC", "INT", "1"}, StopCase{"CtrlCTwoJobs", "INT", "2"},
                                         StopCase{"TermTwoJobs", "TERM", "2"}),
                         [](const testing::TestParamInfo<StopCase>& p) { return std::string(p.param.name); });

// ---- --report: a JSON line per frame and a summary ---------------------------

std::vector<nlohmann::json> ReportLines(const std::string& path) {
  std::vector<nlohmann::json> lines;
  std::istringstream text(TextOf(path));
  for (std::string line; std::getline(text, line);) {
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << "not a JSON line: " << line;
    lines.push_back(parsed);
  }
  return lines;
}

// Every frame line has the same fields, whatever its status.
void ExpectFrameFields(const nlohmann::json& line) {
  SCOPED_TRACE(line.dump());
  ASSERT_TRUE(line.is_object());
  EXPECT_EQ(line.size(), 7u);
  EXPECT_TRUE(line["input"].is_string() && line["output"].is_string() && line["frame"].is_number_integer() &&
              line["status"].is_string() && line["seconds"].is_number() && line["error"].is_string());
  EXPECT_GE(line["seconds"].get<double>(), 0.0);
  EXPECT_GT(line["peak_memory_bytes"].get<std::uint64_t>(), 0u);
}

TEST(Report, OneLinePerFrameThenASummary) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  fs::create_directory(s.Dir() / "out");
  for (int f = 1; f <= 3; ++f) Save(s.Path("in/f." + std::to_string(f) + ".png"), PositionImage(3, 2));
  WriteBytes(s.Path("in/f.2.png"), TextBytes("not a picture"));
  Save(s.Path("out/f.3.png"), PositionImage(3, 2));
  const Result r = s.Zarn({"run", "in/f.%d.png", "out/f.%d.png", "--resume", "--jobs", "1", "--report", "r.json"});
  ASSERT_EQ(r.code, 1) << r.err;
  const std::vector<nlohmann::json> lines = ReportLines(s.Path("r.json"));
  ASSERT_EQ(lines.size(), 4u);
  struct Expected {
    long long frame;
    const char* status;
    const char* error;
  } expected[] = {{3, "skipped", ""}, {1, "done", ""}, {2, "failed", "not a PNG or OpenEXR image"}};
  for (int i = 0; i < 3; ++i) {
    ExpectFrameFields(lines[i]);
    const std::string n = std::to_string(expected[i].frame);
    EXPECT_EQ(lines[i]["input"], "in/f." + n + ".png");
    EXPECT_EQ(lines[i]["output"], "out/f." + n + ".png");
    EXPECT_EQ(lines[i]["frame"], expected[i].frame);
    EXPECT_EQ(lines[i]["status"], expected[i].status);
    EXPECT_EQ(lines[i]["error"], expected[i].error);
  }
  nlohmann::json summary = lines[3];
  EXPECT_GE(summary["seconds"].get<double>(), 0.0);
  summary.erase("seconds");
  EXPECT_EQ(summary, nlohmann::json::parse(R"({"summary": true, "frames": 3, "done": 1, "skipped": 1, "failed": 1,
                                               "interrupted": 0, "jobs": 1, "exit_code": 1})"));
}

// Ctrl-C: the frames finished are reported done, those in hand interrupted,
// and the summary still closes the report.
TEST(Report, CtrlCStillClosesTheReport) {
  InterruptedSequence q;
  const Result r = q.s.ZarnInterrupted({"run", "in/f.%d.png", "out/f.%d.png", "--jobs", "2", "--report", "r.json"},
                                       "0.15", "INT");
  ASSERT_TRUE(r.code == 130 || r.code == 0) << r.code << " " << r.err;
  const int written = q.WholeFrames();
  const std::vector<nlohmann::json> lines = ReportLines(q.s.Path("r.json"));
  ASSERT_FALSE(lines.empty());
  int done = 0, interrupted = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    ExpectFrameFields(lines[i]);
    const std::string status = lines[i]["status"];
    done += status == "done";
    interrupted += status == "interrupted";
    EXPECT_TRUE(status == "done" || status == "interrupted") << status;
    if (status == "interrupted") {
      EXPECT_EQ(lines[i]["error"], "interrupted");
    }
  }
  EXPECT_EQ(done, written);
  const nlohmann::json& summary = lines.back();
  EXPECT_EQ(summary["summary"], true);
  EXPECT_EQ(summary["done"], written);
  EXPECT_EQ(summary["interrupted"], interrupted);
  EXPECT_EQ(summary["exit_code"], r.code);
  EXPECT_EQ(summary["frames"], InterruptedSequence::kFrames);
  EXPECT_LE(interrupted, 2);  // at most one frame in each worker's hands
}

TEST(Runner, KilledRunLeavesAtMostTemporariesWhichResumeRemoves) {
  InterruptedSequence q;
  const Result killed = q.s.ZarnInterrupted({"run", "in/f.%d.png", "out/f.%d.png", "--jobs", "2"}, "0.15", "KILL");
  EXPECT_TRUE(killed.code == 137 || killed.code == 0) << killed.code;
  int temporaries = 0;
  q.WholeFrames(&temporaries);
  // One temporary as a kill mid-write leaves it, and files that only look alike.
  fs::create_directories(q.s.Dir() / "out");
  WriteBytes(q.s.Path("out/.f.7.png.zarn-0badc0de-3.tmp"), {1, 2, 3});
  WriteBytes(q.s.Path("out/.notes"), {1});
  WriteBytes(q.s.Path("out/.f.99.png.zarn-0badc0de-4.tmp"), {1});  // no such frame: not ours to remove

  const Result resumed = q.s.Zarn({"run", "in/f.%d.png", "out/f.%d.png", "--resume"});
  EXPECT_EQ(resumed.code, 0) << resumed.err;
  temporaries = 0;
  EXPECT_EQ(q.WholeFrames(&temporaries), InterruptedSequence::kFrames);
  EXPECT_EQ(temporaries, 1);
  EXPECT_TRUE(fs::exists(q.s.Dir() / "out/.notes"));
  EXPECT_TRUE(fs::exists(q.s.Dir() / "out/.f.99.png.zarn-0badc0de-4.tmp"));
}

// Linux names are bytes: a folder of Korean and accented letters and a
// space, relative and absolute, for run (a listed sequence) and apply, and
// named as given when it is missing.
TEST(Runner, NonAsciiFolderNamesAreTakenAsTheyAre) {
  Scratch s;
  const std::string folder = "my shots/\xEC\x83\xB7 \xC3\xA9";  // "my shots/샷 é"
  fs::create_directories(s.Dir() / folder);
  std::vector<std::vector<BMM_Color_64>> frames;
  for (int f = 1; f <= 2; ++f) {
    Image image = PositionImage(6, 4);
    image.storage->Pixels()[0].b = static_cast<std::uint16_t>(f);
    Save(s.Path(folder + "/shot.000" + std::to_string(f) + ".png"), image);
    frames.push_back(PixelsOf(image));
  }
  Result r = s.Zarn({"run", folder + "/shot.%04d.png", s.Path(folder + " out/shot.%04d.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zarn: 2 frames written, 0 failed, 0 skipped in T s\n");
  for (int f = 1; f <= 2; ++f)
    ExpectMirrored(frames[f - 1], PixelsOf(Load(s.Path(folder + " out/shot.000" + std::to_string(f) + ".png"))),
                   6, 4, true, false);
  r = s.Zarn({"apply", "mirror-vertical", s.Path(folder + "/shot.0002.png"), folder + "/\xC3\xA9.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectMirrored(frames[1], PixelsOf(Load(s.Path(folder + "/\xC3\xA9.png"))), 6, 4, false, true);
  r = s.Zarn({"run", folder + "/gone/shot.%04d.png", "out/"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zarn: no such folder: " + folder + "/gone\n");
}

}  // namespace
