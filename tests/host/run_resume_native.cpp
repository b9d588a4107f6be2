// --resume keeps only outputs written to their end: files another program
// wrote (oiiotool), whole, cut short and empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "end_to_end.h"
#include "runner.h"

namespace fs = std::filesystem;
using namespace zarntest;

namespace {

void Oiiotool(const Scratch& s, const std::string& arguments) {
  const std::string command = "cd '" + s.Dir().string() + "' && oiiotool " + arguments + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void CutTo(const std::string& path, std::uintmax_t size) { fs::resize_file(path, size); }

struct ResumeCase {
  const char* name;
  const char* ext;
  const char* make;  // oiiotool's output options
  // How the second output is cut: so many bytes off its end.
  int cutOff;
  const char* cutReason;
};

class ResumeTest : public testing::TestWithParam<ResumeCase> {};

// Frame 1's output is whole, frame 2's cut short, frame 3's empty: only
// frame 1 is skipped, and the run says why the others are redone.
TEST_P(ResumeTest, RedoesOnlyIncompleteOutputs) {
  const ResumeCase& c = GetParam();
  Scratch s;
  fs::create_directories(s.Dir() / "in");
  fs::create_directories(s.Dir() / "out");
  const std::string ext = c.ext;
  for (int f = 1; f <= 3; ++f) {
    const std::string n = std::to_string(f);
    Oiiotool(s, "--pattern fill:top=0.1,0.5,0.9:bottom=0.9,0.5,0." + n + " 64x48 3 " + c.make + " -o in/f." + n +
                    "." + ext);
    // Outputs as other programs leave them: whole files of another picture.
    Oiiotool(s, "--pattern checker 64x48 3 " + std::string(c.make) + " -o out/f." + n + "." + ext);
  }
  const std::vector<std::uint8_t> whole = Bytes(s.Path("out/f.1." + ext));
  CutTo(s.Path("out/f.2." + ext), fs::file_size(s.Path("out/f.2." + ext)) - c.cutOff);
  CutTo(s.Path("out/f.3." + ext), 0);

  const Result r = s.Zarn({"run", "in/f.%d." + ext, "out/f.%d." + ext, "--resume"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zarn: redoing 2 incomplete outputs: out/f.2." + ext + " (" + c.cutReason + "), out/f.3." + ext +
                       " (empty)\nzarn: 2 frames written, 0 failed, 1 skipped in T s\n");
  EXPECT_EQ(Bytes(s.Path("out/f.1." + ext)), whole);
  for (int f = 2; f <= 3; ++f) {
    SCOPED_TRACE(f);
    const std::string n = std::to_string(f);
    ExpectMirrored(PixelsOf(Load(s.Path("in/f." + n + "." + ext))), PixelsOf(Load(s.Path("out/f." + n + "." + ext))),
                   64, 48, true, false);
  }
  EXPECT_EQ(FilesIn(s.Dir() / "out"), (std::vector<std::string>{"f.1." + ext, "f.2." + ext, "f.3." + ext}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ResumeTest,
    testing::Values(
        // IEND is the last 12 bytes; two more take the end of IDAT's CRC.
        ResumeCase{"PngWithoutIend", "png", "-d uint8", 12, "cut short before IEND"},
        ResumeCase{"PngCutInImageData", "png", "-d uint16", 14, "cut short in its IDAT chunk"},
        ResumeCase{"ExrScanLines", "exr", "-d half --compression zip", 100,
                   "cut short: not every chunk of its offset table is in the file"},
        ResumeCase{"ExrTiles", "exr", "-d float --tile 16 16 --compression none", 1000,
                   "cut short: not every chunk of its offset table is in the file"}),
    [](const testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

// A bit flipped inside a chunk: the file is whole in length but not as written.
TEST(Resume, RedoesAPngWhoseCrcIsWrong) {
  Scratch s;
  fs::create_directories(s.Dir() / "in");
  fs::create_directories(s.Dir() / "out");
  Oiiotool(s, "--pattern checker 8x8 3 -d uint8 -o in/f.1.png");
  Oiiotool(s, "--pattern checker 8x8 3 -d uint8 -o out/f.1.png");
  std::vector<std::uint8_t> bytes = Bytes(s.Path("out/f.1.png"));
  bytes[8 + 8 + 2] ^= 1;  // IHDR's width
  WriteBytes(s.Path("out/f.1.png"), bytes);
  const Result r = s.Zarn({"run", "in/f.%d.png", "out/f.%d.png", "--resume"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "zarn: redoing 1 incomplete output: out/f.1.png (its IHDR chunk's CRC does not match)\n"
            "zarn: 1 frame written, 0 failed, 0 skipped in T s\n");
}

}  // namespace
