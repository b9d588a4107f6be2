// The runner cases both builds run: what the host reads from the module,
// one frame mirrored through it, and a scene node marked on a frame.
#include "runner.h"

#include <gtest/gtest.h>

#include <tuple>

#include "platform/module.h"

using zarn::io::Image;
using namespace zarntest;

namespace {

std::vector<std::uint8_t> Text(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// What the command line says before any work: the version, help by its
// other names, and the nearest command for a mistyped one.
TEST(CommandLine, VersionHelpAndSuggestions) {
  Scratch s;
  Result r = s.Zarn({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "zarn 1.0\n");
  const Result runHelp = s.Zarn({"run", "--help"});
  EXPECT_EQ(runHelp.code, 0);
  EXPECT_NE(runHelp.out.find("Usage: zarn run [OPTIONS] IN OUT\n"), std::string::npos) << runHelp.out;
  EXPECT_NE(runHelp.out.find("Exit codes: 0 done, 1 some frame or file failed, 2 usage error, 130 interrupted."),
            std::string::npos)
      << runHelp.out;
  r = s.Zarn({"help", "run"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, runHelp.out);
  const Result help = s.Zarn({"--help"});
  r = s.Zarn({"help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, help.out);
  r = s.Zarn({"rn"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "zarn: unknown command \"rn\"; did you mean \"run\"?\nRun 'zarn --help' for the commands.\n");
}

// One operation's help, from its table row, and the list narrowed to a family.
TEST(CommandLine, ApplyOperationHelpAndFilteredList) {
  Scratch s;
  Result r = s.Zarn({"apply", "blur", "--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "blur: replace each pixel by the mean of the square around it (cut at the edges)\n"
            "usage: zarn apply blur [key=value...] IN OUT\n"
            "family: blur\n"
            "parameters:\n"
            "  radius: a whole number, default 4; at least 0\n"
            "      half the side of the square; 0 leaves the picture as it is\n"
            "  id: a whole number, default -1\n"
            "      object id of the pixels to change; -1 for all\n");
  // By family: blur, depth-blur and depth-grey are the blur family's rows.
  r = s.Zarn({"apply", "--list", "blur"});
  EXPECT_EQ(r.code, 0);
  std::vector<std::string> names;
  for (std::size_t at = 0; at < r.out.size(); at = r.out.find('\n', at) + 1)
    if (r.out[at] != ' ') names.push_back(r.out.substr(at, r.out.find(' ', at) - at));
  EXPECT_EQ(names, (std::vector<std::string>{"blur", "depth-blur", "depth-grey"}));
  // By name.
  r = s.Zarn({"apply", "--list", "koch"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("koch-line              Koch curve from (x1, y1) to (x2, y2), bumps to the right\n", 0), 0u)
      << r.out;
  r = s.Zarn({"apply", "--list", "nothing-like-it"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "zarn: no operation's name or family matches \"nothing-like-it\"\n"
            "Run 'zarn apply --help' for its options.\n");
}

TEST(Runner, InfoPrintsWhatTheHostReads) {
  Scratch s;
  const Result r = s.Zarn({"info"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line :
       {"version      110\n", "classes      1\n", "class 0\n", "  name       Zarn\n",
        "  family     3584 (0xE00)\n", "  class id   0x43FD4178 0x26147C48\n", "  category   Image Filter\n",
        "  filter     Zarn\n", "  ident      0x43FD4178\n", "  flags      6\n",
        "  config     12 bytes: 78 41 FD 43 01 00 00 00 00 00 00 00\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing line: " << line << "in:\n" << r.out;
  }
  EXPECT_EQ(r.out.rfind("module       ", 0), 0u);
  // The runner's version, from the one place --version has it.
  const Result version = s.Zarn({"--version"});
  ASSERT_EQ(version.code, 0);
  EXPECT_NE(r.out.find("\nhost         " + version.out), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(platform::HasModuleResources()
                           ? "  dialogs    about 101, control 102\n"
                           : "  dialogs    none in the native build (use ./zarn --win32)\n"),
            std::string::npos);
}

// Every half value, signalling NaNs among them, moves bit for bit: no
// sample passes through a floating-point register on its way (a 32-bit x87
// load would quieten 0x7cff into 0x7eff).
TEST(Runner, EveryHalfValueMovesBitForBit) {
  Scratch s;
  Image in;
  std::string error;
  ASSERT_TRUE(zarn::io::Allocate(in, 256, 256, 0, error)) << error;
  in.type = zarn::io::FileType::Exr;
  in.dataWindow[2] = in.displayWindow[2] = 255;
  in.dataWindow[3] = in.displayWindow[3] = 255;
  zarn::io::ExrChannel y;
  y.name = "Y";
  y.Resize(65536);
  for (std::size_t i = 0; i < 65536; ++i) y.h[i] = static_cast<std::uint16_t>(i);
  in.exr.push_back(y);
  Save(s.Path("in.exr"), in);
  const Result r = s.Zarn({"run", "in.exr", "out.exr"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Image out = Load(s.Path("out.exr"));
  ASSERT_EQ(out.exr.size(), 1u);
  ASSERT_EQ(out.exr[0].h.size(), 65536u);
  for (int row = 0; row < 256; ++row)
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(out.exr[0].h[static_cast<std::size_t>(row) * 256 + x], row * 256 + 255 - x) << x << "," << row;
}

TEST(Runner, MirrorsOnePngFile) {
  Scratch s;
  Image in = PositionImage(5, 3);
  Save(s.Path("in.png"), in);
  const Result r = s.Zarn({"run", "in.png", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zarn: 1 frame written, 0 failed, 0 skipped in T s\n");
  ExpectMirrored(PixelsOf(in), PixelsOf(Load(s.Path("out.png"))), 5, 3, true, false);
}

// A camera at the origin looking down -z, 90 degrees across a 21 x 11
// frame: focal length 10.5 pixels, centre (10.5, 5.5). At frame 4 the ball
// is at (2, 1, -5): x = 10.5 + 2 * 10.5 / 5 = 14.7 and y = 5.5 - 1 * 10.5 / 5
// = 3.4, + 0.5 and truncated: (15, 3). Before, it sat straight ahead at
// (10.5, 5.5) -> (11, 6).
TEST(Runner, ApplyNodeMarkerWhereTheSceneSaysAtThatFrame) {
  Scratch s;
  Image in = PositionImage(21, 11);
  Save(s.Path("in.png"), in);
  WriteBytes(s.Path("scene.json"), Text(R"({
    "camera": {"position": [0, 0, 0], "target": [0, 0, -1], "fov": 90},
    "nodes": [{"name": "ball", "positions": {"0": [0, 0, -5], "4": [2, 1, -5]}}]
  })"));
  for (const auto& [frame, x, y] : {std::tuple{"4", 15, 3}, std::tuple{"3", 11, 6}}) {
    SCOPED_TRACE(frame);
    const Result r = s.Zarn({"apply", "node-marker", "name=ball", "size=2", "color=#ff0000", "--scene",
                             "scene.json", "--frame", frame, "in.png", "out.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<BMM_Color_64> expected = PixelsOf(in);
    for (int d = -2; d <= 2; ++d) {
      expected[y * 21 + x + d] = {65535, 0, 0, 65535};
      expected[(y + d) * 21 + x] = {65535, 0, 0, 65535};
    }
    EXPECT_TRUE(PixelsOf(Load(s.Path("out.png"))) == expected);
  }
}

}  // namespace
