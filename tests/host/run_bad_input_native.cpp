// The runner end to end on bad input: one exact line and the exit code.
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>

#include "made_files.h"
#include "end_to_end.h"
#include "runner.h"

namespace fs = std::filesystem;
using zarn::io::Image;
using namespace zarntest;

namespace {

// ---- Bad input: one exact line and the exit code ------------------------------

struct BadCase {
  // Used as the suffix of each generated test name by the lambda at the end of the instantiation,
  // so it must be unique and contain only letters, digits and underscores.
  const char* name;
  // The command line handed to Scratch::Zarn, without the program name; names in it are relative
  // to the fixture's scratch folder.
  std::vector<std::string> words;
  // The whole expected standard error, compared exactly, including the closing summary line where
  // the case reaches one.
  std::string message;
  // Exit code: the cases here use 1 for failures found while running and 2 for a bad command line,
  // which also prints the help hint.
  int code;
};

// Fixture shared by every bad-input case: each test gets a fresh scratch folder filled with the
// same set of good, damaged and oddly shaped inputs, so any case may name any of them.
class BadInputTest : public testing::TestWithParam<BadCase> {
 protected:
  // Builds every input up front, even the ones a case never reads, so that no case depends on
  // another case's files.
  void SetUp() override {
    // A 4x3 image is 12 pixels, so --max-pixels 11 refuses it by exactly one pixel.
    Save(s.Path("good.png"), PositionImage(4, 3));
    // The bytes of the good PNG, reused below for the truncated and CRC-damaged copies.
    const std::vector<std::uint8_t> good = Bytes(s.Path("good.png"));
    // Five bytes with no image signature, which gives "not a PNG or OpenEXR image" and not
    // "truncated".
    WriteBytes(s.Path("junk.png"), {'h', 'e', 'l', 'l', 'o'});
    // Zero bytes, which gets its own "empty file" message, separate from the junk file.
    WriteBytes(s.Path("empty.png"), {});
    // Only the first 50 bytes of the good PNG: a valid start that ends early, which gives
    // "truncated PNG".
    WriteBytes(s.Path("cut.png"), std::vector<std::uint8_t>(good.begin(), good.begin() + 50));
    std::vector<std::uint8_t> crc = good;
    crc[30] ^= 0xFF;  // inside the header chunk, so its CRC no longer matches
    WriteBytes(s.Path("crc.png"), crc);
    // Palette images are made through libpng here, because the Save helper is not shown writing
    // them.
    WritePalettePng(s.Path("palette.png"));
    // A 3x2 EXR fixture whose bytes are cut in half below for the TruncatedExr case.
    Save(s.Path("good.exr"), ExrFixture(3, 2));
    const std::vector<std::uint8_t> exr = Bytes(s.Path("good.exr"));
    WriteBytes(s.Path("cut.exr"), std::vector<std::uint8_t>(exr.begin(), exr.begin() + exr.size() / 2));
    // 60000 x 60000 RGBA8 claimed in a 69-byte file: its 12 bytes of image
    // data cannot hold the rows, which is what shows once the limit is raised.
    WriteBytes(s.Path("sixty.png"), MadePng(60000, 60000, 8, 6, Deflated(std::vector<std::uint8_t>(100, 0))));
    // Seven bytes where a configuration takes 12, giving "this file has 7".
    WriteBytes(s.Path("short.cfg"), {0x78, 0x41, 0xFD, 0x43, 1, 0, 0});
    // The right size but all zero, so the size check passes and the identifier check refuses it.
    WriteBytes(s.Path("zero.cfg"), std::vector<std::uint8_t>(12, 0));
    // A sequence with frames 1, 2 and 4 only. For --frames 1-5 the gaps are 3 and 5. For 1-20
    // there are 17 gaps (3, then 5 to 20): five are named and the message ends "and 12 more".
    fs::create_directory(s.Dir() / "seq");
    // Three frames, so a single output file is refused "for 3 frames", and running "seq" into
    // "seq" hits f.1.png first.
    for (int f : {1, 2, 4}) fs::copy_file(s.Path("good.png"), s.Path("seq/f." + std::to_string(f) + ".png"));
  }

  // Static because it needs only the path and none of the fixture's state.
  static void WritePalettePng(const std::string& path);
  // Per-test scratch folder; the checks after each case list its files to make sure nothing was
  // left behind.
  Scratch s;
};

// Writes a 2x1 image with 8-bit indexes: pixel 0 uses entry 0 (black), pixel 1 uses entry 1
// (white).
void BadInputTest::WritePalettePng(const std::string& path) {
  // libpng straight, since the runner itself never writes palettes.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  // Width 2, height 1, 8-bit palette indexes, no interlacing; this header must be set before
  // png_write_info writes it.
  png_set_IHDR(png, info, 2, 1, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
  // The palette has to be attached before png_write_info, since a palette image's PLTE chunk is
  // written with the header chunks.
  png_set_PLTE(png, info, palette, 2);
  png_write_info(png, info);
  png_byte row[2] = {0, 1};
  // The image has a single row, so one png_write_row call covers all of it.
  png_write_row(png, row);
  // Finishes the image data and writes the end chunk; the file is closed only after the write
  // struct is destroyed.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// A palette file is read (it was once refused) and comes back as 8-bit RGB.
class PaletteTest : public BadInputTest {};

// The default run mirrors horizontally, so the white pixel (index 1) comes first and the black one
// second. The 8-bit 255 widens to 65535, and alpha is opaque because the file has none.
TEST_F(PaletteTest, MirroredAsEightBitRgb) {
  const Result r = s.Zarn({"run", "palette.png", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zarn: 1 frame written, 0 failed, 0 skipped in T s\n");
  const Image out = Load(s.Path("out.png"));
  // Three channels at depth 8: the palette file is written back as RGB, not as palette indexes.
  EXPECT_EQ(out.pngChannels, 3);
  EXPECT_EQ(out.pngDepth, 8);
  EXPECT_EQ(PixelsOf(out), (std::vector<BMM_Color_64>{{65535, 65535, 65535, 65535}, {0, 0, 0, 65535}}));
}

// Runs one bad-input case against the fixture's files and checks stderr and the exit code
// together.
TEST_P(BadInputTest, ExactMessageAndExitCode) {
  const BadCase& c = GetParam();
  const Result r = s.Zarn(c.words);
  EXPECT_EQ(r.err, c.message);
  EXPECT_EQ(r.code, c.code);
  // Nothing half-written is left behind.
  for (const std::string& name : FilesIn(s.Dir())) {
    EXPECT_EQ(name.find(".zarn-"), std::string::npos) << name;
    EXPECT_NE(name, "out.png");
    EXPECT_NE(name, "out.exr");
  }
}

// The Cases prefix combines with each BadCase name, for example
// Cases/BadInputTest.ExactMessageAndExitCode/MissingFrames.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    testing::Values(
        BadCase{"MissingFile", {"run", "nothing.png", "out.png"}, "zarn: no such file or folder: nothing.png\n", 1},
        BadCase{"NotAnImage",
                {"run", "junk.png", "out.png"},
                "zarn: junk.png: not a PNG or OpenEXR image\nzarn: 0 frames written, 1 failed, 0 skipped in T s\n",
                1},
        BadCase{"EmptyFile", {"run", "empty.png", "out.png"}, "zarn: empty.png: empty file\nzarn: 0 frames written, 1 failed, 0 skipped in T s\n", 1},
        BadCase{"TruncatedPng",
                {"run", "cut.png", "out.png"},
                "zarn: cut.png: truncated PNG\nzarn: 0 frames written, 1 failed, 0 skipped in T s\n",
                1},
        BadCase{"CorruptPng",
                {"run", "crc.png", "out.png"},
                "zarn: crc.png: corrupt PNG (IHDR: CRC error)\nzarn: 0 frames written, 1 failed, 0 skipped in T s\n",
                1},
        BadCase{"TruncatedExr",
                {"run", "cut.exr", "out.exr"},
                "zarn: cut.exr: corrupt OpenEXR (the file ends early)\n"
                "zarn: 0 frames written, 1 failed, 0 skipped in T s\n",
                1},
        BadCase{"ConfigWrongSize",
                {"run", "good.png", "out.png", "--config", "short.cfg"},
                "zarn: short.cfg: a configuration is 12 bytes, this file has 7\n",
                1},
        BadCase{"ConfigWrongIdentifier",
                {"run", "good.png", "out.png", "--config", "zero.cfg"},
                "zarn: zero.cfg: the filter refuses this configuration (00 00 00 00 is not its identifier)\n",
                1},
        BadCase{"ConfigMissing",
                {"run", "good.png", "out.png", "--config", "none.cfg"},
                "zarn: none.cfg: no such file\n",
                1},
        BadCase{"MissingFrames",
                {"run", "seq/f.%d.png", "out.%d.png", "--frames", "1-5"},
                "zarn: missing frames in 1-5: seq/f.3.png, seq/f.5.png\n",
                1},
        BadCase{"ManyMissingFrames",
                {"run", "seq/f.%d.png", "out.%d.png", "--frames", "1-20"},
                "zarn: missing frames in 1-20: seq/f.3.png, seq/f.5.png, seq/f.6.png, seq/f.7.png, seq/f.8.png "
                "and 12 more\n",
                1},
        BadCase{"HugeRange",
                {"run", "seq/f.%d.png", "out.%d.png", "--frames", "1-100000000000"},
                "zarn: --frames 1-100000000000: at most 10000000 frames at once\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"BadRange",
                {"run", "seq/f.%d.png", "out.%d.png", "--frames", "5-1"},
                "zarn: --frames '5-1': expected ranges A-B (A <= B) or frames A, separated by commas, each with an "
                "optional step xN\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"ManyFramesOneFile",
                {"run", "seq/f.%d.png", "out.png"},
                "zarn: OUT must be a folder or a pattern (like out.%04d.png) for 3 frames\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"UnknownOutputType",
                {"run", "good.png", "out.tif"},
                "zarn: out.tif: cannot tell the image type from the name (use .png or .exr)\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"FrameOverThePixelLimit",
                {"run", "sixty.png", "out.png"},
                "zarn: sixty.png: the header claims 60000x60000 pixels, more than the limit of 134217728 "
                "pixels a frame (--max-pixels N raises it)\nzarn: 0 frames written, 1 failed, 0 skipped in T s\n",
                1},
        BadCase{"MaxPixelsRefusesASmallFrame",
                {"run", "good.png", "out.png", "--max-pixels", "11"},
                "zarn: good.png: the header claims 4x3 pixels, more than the limit of 11 pixels a frame "
                "(--max-pixels N raises it)\nzarn: 0 frames written, 1 failed, 0 skipped in T s\n",
                1},
        BadCase{"MaxPixelsRaised",
                {"run", "sixty.png", "out.png", "--max-pixels", "3600000000"},
                "zarn: sixty.png: truncated PNG (12 bytes of image data cannot hold 60000x60000 pixels)\n"
                "zarn: 0 frames written, 1 failed, 0 skipped in T s\n",
                1},
        BadCase{"ApplyOverThePixelLimit",
                {"apply", "mirror-horizontal", "--max-pixels", "11", "good.png", "out.png"},
                "zarn: good.png: the header claims 4x3 pixels, more than the limit of 11 pixels a frame "
                "(--max-pixels N raises it)\n",
                1},
        BadCase{"MaxPixelsZero",
                {"run", "good.png", "out.png", "--max-pixels", "0"},
                "zarn: --max-pixels '0': expected a whole number of pixels, 1 or more\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"MaxPixelsNegative",
                {"run", "good.png", "out.png", "--max-pixels=-12"},
                "zarn: --max-pixels '-12': expected a whole number of pixels, 1 or more\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"MaxPixelsText",
                {"apply", "mirror-horizontal", "--max-pixels", "4k", "good.png", "out.png"},
                "zarn: --max-pixels '4k': expected a whole number of pixels, 1 or more\n"
                "Run 'zarn apply --help' for its options.\n",
                2},
        BadCase{"MaxPixelsOverflow",
                {"run", "good.png", "out.png", "--max-pixels", "18446744073709551616"},
                "zarn: --max-pixels '18446744073709551616': too large (at most 18446744073709551615)\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"MistypedCommand",
                {"rn", "good.png", "out.png"},
                "zarn: unknown command \"rn\"; did you mean \"run\"?\n"
                "Run 'zarn --help' for the commands.\n",
                2},
        BadCase{"UnknownCommand", {"frobnicate"}, "zarn: unknown command \"frobnicate\"\nRun 'zarn --help' for the commands.\n", 2},
        BadCase{"MistypedOption",
                {"run", "good.png", "out.png", "--frame", "1"},
                "zarn: unknown option '--frame' for run; did you mean \"--frames\"?\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"MistypedApplyOption",
                {"apply", "--lst"},
                "zarn: unknown option '--lst' for apply; did you mean \"--list\"?\n"
                "Run 'zarn apply --help' for its options.\n",
                2},
        BadCase{"JobsOutOfRange",
                {"run", "good.png", "out.png", "--jobs", "0"},
                "zarn: --jobs '0': expected a number of parallel frames (1 to 256) or \"auto\"\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"JobsEmpty",
                {"run", "good.png", "out.png", "--jobs", ""},
                "zarn: --jobs '': expected a number of parallel frames (1 to 256) or \"auto\"\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"JobsNotANumber",
                {"run", "good.png", "out.png", "--jobs", "all"},
                "zarn: --jobs 'all': expected a number of parallel frames (1 to 256) or \"auto\"\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"StepZero",
                {"run", "seq/f.%d.png", "out.%d.png", "--frames", "1-4x0"},
                "zarn: --frames '1-4x0': expected ranges A-B (A <= B) or frames A, separated by commas, each with "
                "an optional step xN\n"
                "Run 'zarn run --help' for its options.\n",
                2},
        BadCase{"MissingPlugin",
                {"--plugin", "none.flt", "run", "good.png", "out.png"},
                "zarn: none.flt: no plug-in module here (build it, or name one with --plugin PATH)\n",
                1},
        BadCase{"MissingScene",
                {"run", "good.png", "out.png", "--scene", "none.json"},
                "zarn: none.json: no such file\n",
                1},
        BadCase{"MissingFramesInAList",
                {"run", "seq/f.%d.png", "out.%d.png", "--frames", "1,2,3-9x2"},
                "zarn: missing frames in 1,2,3-9x2: seq/f.3.png, seq/f.5.png, seq/f.7.png, seq/f.9.png\n",
                1},
        BadCase{"OverwritesAnInput",
                {"run", "seq", "seq"},
                "zarn: seq/f.1.png is an input frame and would be overwritten; name it as the output to replace it\n"
                "Run 'zarn run --help' for its options.\n",
                2}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

}  // namespace
