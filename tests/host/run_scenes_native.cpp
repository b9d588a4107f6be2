// The runner end to end with scene files.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "canvas/canvas.h"
#include "host/ops/registry.h"
#include "made_files.h"
#include "platform/gdi.h"
#include "platform/module.h"
#include "platform/win.h"
#include "end_to_end.h"
#include "runner.h"
#include "support/bitmaps.h"
#include "support/fonts.h"

namespace fs = std::filesystem;
using zarn::io::ExrChannel;
using zarn::io::FileType;
using zarn::io::Image;
using namespace zarntest;


namespace {

// ---- Scene files --------------------------------------------------------------------

const char* kBallScene = R"({"camera": {"position": [0, 0, 0], "target": [0, 0, -1], "fov": 90},
  "nodes": [{"name": "ball", "position": [0, 0, -5]}]})";

// Scene problems found before any frame end the run with code 2, while a scene that loads but
// lacks the named node ends it with code 1; each case's name field names the test.
INSTANTIATE_TEST_SUITE_P(
    SceneCases, ApplyErrorTest,
    testing::Values(
        ApplyCase{"NoScene",
                  {"node-marker"},
                  "zarn: node-marker needs --scene FILE (a camera and named nodes, see the README)\n",
                  2},
        ApplyCase{"MissingFile", {"node-marker", "--scene", "none.json"}, "zarn: none.json: no such file\n", 2},
        ApplyCase{"Syntax",
                  {"node-marker", "--scene", "s.json"},
                  "zarn: s.json:2:12: not valid JSON: syntax error while parsing object separator - "
                  "unexpected '{'; expected ':'\n",
                  2,
                  "{\n  \"camera\" {}\n}"},
        ApplyCase{"Field",
                  {"node-marker", "--scene", "s.json"},
                  "zarn: s.json: nodes[0].position: expected 3 numbers\n",
                  2,
                  R"({"camera": {"position": [0, 0, 0], "target": [0, 0, -1], "fov": 90},
                      "nodes": [{"name": "a", "position": [1, 2]}]})"},
        ApplyCase{"FrameSizeDiffers",
                  {"node-marker", "--scene", "s.json"},
                  "zarn: in.png: s.json: frame is 320 x 180, the image 5 x 4\n",
                  2,
                  R"({"camera": {"position": [0, 0, 0], "target": [0, 0, -1], "fov": 90},
                      "frame": {"width": 320, "height": 180}})"},
        ApplyCase{"UnknownNode",
                  {"node-marker", "name=cube", "--scene", "s.json"},
                  "zarn: node-marker: name=cube: the scene has no such node\n",
                  1,
                  kBallScene}),
    [](const testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

// The mirror filter takes no notice of the scene: the frames come out as
// without it. A bad scene stops the run before any frame.
TEST(Runner, RunWithASceneFile) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  std::vector<std::vector<BMM_Color_64>> frames;
  for (int f = 1; f <= 3; ++f) {
    // Frame f's first pixel carries f in blue, so the three frames differ and a swapped output
    // would show.
    Image image = PositionImage(7, 5);
    image.storage->Pixels()[0].b = static_cast<std::uint16_t>(f);
    // For f from 1 to 3, "000" plus the digit gives shot.0001.png to shot.0003.png, which is what
    // %04d names.
    Save(s.Path("in/shot.000" + std::to_string(f) + ".png"), image);
    // The pixels are kept here so the outputs can be checked against them.
    frames.push_back(PixelsOf(image));
  }
  WriteBytes(s.Path("scene.json"), TextBytes(kBallScene));
  // Two jobs, so frames are handled side by side with the scene loaded for the whole run.
  Result r = s.Zarn({"run", "in/shot.%04d.png", "out/shot.%04d.png", "--scene", "scene.json", "--jobs", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (int f = 1; f <= 3; ++f)
    ExpectMirrored(frames[f - 1], PixelsOf(Load(s.Path("out/shot.000" + std::to_string(f) + ".png"))), 7, 5,
                   true, false);

  // The target is the camera's own position, which leaves the camera no direction to look in, so
  // the scene is rejected.
  WriteBytes(s.Path("bad.json"),
             TextBytes(R"({"camera": {"position": [0, 0, 0], "target": [0, 0, 0], "fov": 90}})"));
  r = s.Zarn({"run", "in/shot.%04d.png", "out2/shot.%04d.png", "--scene", "bad.json"});
  // Code 2 here, against 1 for a frame that fails, marks a run stopped before any frame.
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "zarn: bad.json: camera.target: the same point as camera.position\n");
  // The scene is checked before the output folder is made, so out2 never appears.
  EXPECT_FALSE(fs::exists(s.Dir() / "out2"));

  // A frame of another size than the scene's fails by name; the rest go on.
  WriteBytes(s.Path("sized.json"),
             TextBytes(R"({"camera": {"position": [0, 0, 0], "target": [0, 0, -1], "fov": 90},
                           "frame": {"width": 7, "height": 5}})"));
  // Frame 4 is 6 wide, while frames 1 to 3 are 7 x 5 and match the scene's frame.
  Save(s.Path("in/shot.0004.png"), PositionImage(6, 5));
  // The run still reads the four frames; only frame 4 disagrees with the scene.
  r = s.Zarn({"run", "in/shot.%04d.png", "out3/shot.%04d.png", "--scene", "sized.json"});
  // One failed frame makes the whole run end with code 1.
  EXPECT_EQ(r.code, 1);
  // A search and not an equal check, as the closing count line follows the message.
  EXPECT_NE(r.err.find("in/shot.0004.png: sized.json: frame is 7 x 5, the image 6 x 5\n"), std::string::npos)
      << r.err;
  // The frames that match the scene are still written around the failing one.
  EXPECT_TRUE(fs::exists(s.Dir() / "out3/shot.0003.png"));
  EXPECT_FALSE(fs::exists(s.Dir() / "out3/shot.0004.png"));
}

// The example scene of the README marks the demo's disc and bar.
TEST(Runner, TheExampleSceneMarksTheDemoFrame) {
  Scratch s;
  // The demo writes its input frames under d, among them d/input/frame.0003.png.
  ASSERT_EQ(s.Zarn({"demo", "d"}).code, 0);
  // The scene file is read from the source tree, whose root this variable must give.
  const char* source = std::getenv("ZARN_SOURCE");
  ASSERT_NE(source, nullptr);
  const Result r = s.Zarn({"apply", "node-marker", "name=disc", "color=#ff0000", "--scene",
                           std::string(source) + "/tests/data/demo_scene.json", "--frame", "3",
                           "d/input/frame.0003.png", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The disc's centre on frame 3: 36 + 248 * 2 / 7 = 106, row 90.
  const Image out = Load(s.Path("out.png"));
  // The centre and points 6 pixels to its left and 6 below all lie inside the disc, and each must
  // be full red at full alpha, as #ff0000 becomes 65535, 0, 0.
  for (const auto& [x, y] : {std::pair{106, 90}, std::pair{100, 90}, std::pair{106, 96}})
    EXPECT_EQ(PixelsOf(out)[y * out.width + x], (BMM_Color_64{65535, 0, 0, 65535})) << x << "," << y;
}

}  // namespace
