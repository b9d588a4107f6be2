// zarn apply and zarn gallery end to end: operations, text and their
// errors, and runs and applies with scene files.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "canvas/canvas.h"
#include "host/ops/registry.h"
#include "platform/gdi.h"
#include "platform/module.h"
#include "platform/win.h"
#include "end_to_end.h"
#include "runner.h"
#include "support/bitmaps.h"
#include "support/fonts.h"

namespace fs = std::filesystem;
using zarn::io::Image;
using namespace zarntest;

namespace {

// ---- zarn apply ------------------------------------------------------------------

TEST(Runner, ApplyMirrorHorizontal) {
  // Mirrors a 5 x 4 picture left-right, then checks that two usage errors (exit code 2, with the
  // help line) write nothing, and that --list names the operation.
  Scratch s;
  Image in = PositionImage(5, 4);
  Save(s.Path("in.png"), in);
  Result r = s.Zarn({"apply", "mirror-horizontal", "in.png", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectMirrored(PixelsOf(in), PixelsOf(Load(s.Path("out.png"))), 5, 4, true, false);

  // An unknown operation is a usage error, and its message points at --list.
  r = s.Zarn({"apply", "no-such-op", "in.png", "out2.png"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "zarn: unknown operation 'no-such-op' (see zarn apply --list)\n"
            "Run 'zarn apply --help' for its options.\n");
  // A known operation with a key it does not take is also a usage error and is refused before any
  // output.
  r = s.Zarn({"apply", "mirror-horizontal", "size=3", "in.png", "out2.png"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "zarn: mirror-horizontal: unknown parameter 'size'\n"
            "Run 'zarn apply --help' for its options.\n");
  // Both refused commands named out2.png, so neither may have created it.
  EXPECT_FALSE(fs::exists(s.Dir() / "out2.png"));
  r = s.Zarn({"apply", "--list"});
  EXPECT_EQ(r.code, 0);
  // The list pads each name so that every description starts in the same column.
  EXPECT_NE(r.out.find("mirror-horizontal      mirror left-right (swap columns)\n"), std::string::npos);
}

// Ctrl-C part-way through a long blur: the blur is stopped, nothing is
// written and no temporary file is left. Wherever the signal lands (reading,
// blurring or writing) the outcome is the same.
TEST(Runner, ApplyBlurInterruptedWritesNothing) {
  Scratch s;
  Save(s.Path("in.png"), PositionImage(4000, 3000));
  // The run is interrupted part-way; whatever that second argument sets, the outcome checked below
  // must not depend on it.
  const Result r = s.ZarnInterrupted({"apply", "blur", "radius=8", "in.png", "out.png"}, "0.4");
  // Exit code 130 is the shell convention for a process stopped by SIGINT, 128 plus signal 2.
  EXPECT_EQ(r.code, 130) << r.err;
  EXPECT_EQ(r.err, "zarn: interrupted; out.png not written\n");
  // Only the input may remain, so neither out.png nor any temporary file written on its way
  // survives the interruption.
  EXPECT_EQ(FilesIn(s.Dir()), std::vector<std::string>{"in.png"});
}

TEST(Runner, GalleryHasATilePerOperation) {
  Scratch s;
  const std::size_t operations = zarn::ops::Operations().All().size();
  const Result r = s.Zarn({"gallery", "g.png"});
  // The gallery must succeed before its size is read back.
  ASSERT_EQ(r.code, 0) << r.err;
  // The count in the message comes from the registry, so registering an operation changes both
  // this text and the picture's height.
  EXPECT_EQ(r.err, "zarn: wrote g.png (" + std::to_string(operations) + " operations)\n");
  const Image g = Load(s.Path("g.png"));
  // Four 192 x 128 tiles a row, each with a 14-pixel label, 6 pixels apart.
  EXPECT_EQ(g.width, 798);
  // Width is 6 + 4 x (192 + 6) = 798. Each row is 128 + 14 + 6 = 148 high below a 6-pixel top
  // margin, and (operations + 3) / 4 rounds up to whole rows: 10 operations give 3 rows, so 6 +
  // 444 = 450.
  EXPECT_EQ(g.height, 6 + 148 * static_cast<int>((operations + 3) / 4));
}

TEST(Runner, ApplyListShowsTheTable) {
  Scratch s;
  const Result r = s.Zarn({"apply", "--list"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> names;
  // Walks the output one line start at a time. A line that begins with a space is a parameter
  // line, and any other line gives an operation name up to its first space.
  for (std::size_t at = 0; at < r.out.size(); at = r.out.find('\n', at) + 1)
    if (r.out[at] != ' ') names.push_back(r.out.substr(at, r.out.find(' ', at) - at));
  std::vector<std::string> registered;
  for (const zarn::ops::Operation& op : zarn::ops::Operations().All()) registered.push_back(op.name);
  // The list must show every registered operation once, in the registry's order.
  EXPECT_EQ(names, registered);
  // Each parameter line is four spaces, key=default, a description and, where there is one, the
  // range or choices in parentheses. The anchor and kernel blocks are single lines taken from
  // their entries, and a default such as divisor's may be descriptive text rather than a value.
  for (const char* block : {"koch-line              Koch curve from (x1, y1) to (x2, y2), bumps to the right\n"
                            "    x1=10  start column\n"
                            "    y1=50  start row\n"
                            "    x2=180  end column\n"
                            "    y2=50  end row\n"
                            "    depth=3  levels (0 to 12)\n"
                            "    color=#ffffff  drawing colour (#rrggbb or r,g,b,a)\n",
                            "reduce                 shrink the picture by cell means and place it at (x, y)\n"
                            "    fx=0.5  width factor (above 0, at most 1)\n"
                            "    fy=0.5  height factor (above 0, at most 1)\n"
                            "    x=0  left column of the shrunk picture\n",
                            "    anchor=0  fixed point: 0 centre, 1 top-right, -1 bottom-left (one of 0, 1, -1)\n",
                            "    kernel=sharpen  coefficients row by row, e.g. 0,-1,0,-1,5,-1,0,-1,0, or a named kernel "
                            "(a list of 1, 9, 25, 49 ... numbers, or one of sharpen, emboss, edge, box3)\n"
                            "    divisor=(box3: 9, others 1)  sums are divided by it when above 1\n"})
    EXPECT_NE(r.out.find(block), std::string::npos) << "missing:\n" << block;
}

// ---- Text -------------------------------------------------------------------

// What the toolkit draws for the same text and font on the same picture.
std::vector<BMM_Color_64> Drawn(const Image& in, const LOGFONTA& font, const char* text, int x, int y) {
  // Starts from a copy of the input's pixels, so the canvas draws on the same picture the runner
  // drew on.
  auto storage = MemoryStorage::Create(in.width, in.height);
  const std::vector<BMM_Color_64> pixels = PixelsOf(in);
  std::copy(pixels.begin(), pixels.end(), storage->Pixels());
  Bitmap bitmap(std::move(storage));
  Canvas canvas(nullptr, nullptr, &bitmap);
  canvas.SetFont(font);
  canvas.PrintText(x, y, text);
  // Only the canvas's pixels after PrintText are compared; the bitmap is dropped when the function
  // returns.
  return std::vector<BMM_Color_64>(canvas.pixels, canvas.pixels + in.width * in.height);
}

TEST(Runner, ApplyTextByFaceNameAndBySavedRecord) {
  Scratch s;
  // One 70 x 30 picture serves as the input for all three runs below.
  const Image in = PositionImage(70, 30);
  Save(s.Path("in.png"), in);
  Result r = s.Zarn({"apply", "text", "text=Ab g", "x=2", "y=1", "font=Arial", "height=20", "in.png", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  // A named face, in the character set of the text's code page.
  const auto byName = Drawn(in, FontRecord("Arial", 20, ANSI_CHARSET), "Ab g", 2, 1);
  EXPECT_TRUE(PixelsOf(Load(s.Path("out.png"))) == byName);
  // Guards against a text that draws nothing, which would make the comparison above pass
  // trivially.
  EXPECT_FALSE(byName == PixelsOf(in));

  // In a LOGFONT a negative height asks for the character height rather than the cell height.
  const LOGFONTA saved = FontRecord("Liberation Serif", -16, ANSI_CHARSET);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&saved);
  // A saved record is exactly the raw bytes of one LOGFONTA.
  WriteBytes(s.Path("serif.lf"), std::vector<std::uint8_t>(bytes, bytes + sizeof(saved)));
  r = s.Zarn({"apply", "text", "text=Ab g", "x=2", "y=1", "font=serif.lf", "in.png", "out2.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(PixelsOf(Load(s.Path("out2.png"))) == Drawn(in, saved, "Ab g", 2, 1));

  // Three bytes cannot be a record. The message states the expected size, 60 bytes, which is
  // sizeof(LOGFONTA), and the exit code is 1 because the fault is in the file rather than in the
  // usage.
  WriteBytes(s.Path("short.lf"), {1, 2, 3});
  r = s.Zarn({"apply", "text", "font=short.lf", "in.png", "out3.png"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zarn: text: font=short.lf: not a saved font record (60 bytes)\n");
  EXPECT_FALSE(fs::exists(s.Dir() / "out3.png"));
}

// UTF-8 Korean reaches the glyphs as CP949 double-byte characters, in the
// Korean face, whatever the locale says.
TEST(Runner, ApplyTextInKorean) {
  Scratch s;
  const Image in = PositionImage(80, 40);
  Save(s.Path("in.png"), in);
  // The argument is passed as UTF-8 bytes.
  const Result r = s.Zarn({"apply", "text", "text=\xED\x95\x9C\xEA\xB8\x80", "height=30", "in.png", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Code page 949 is set only while the expected picture is drawn from the text's CP949 bytes;
  // passing 0 afterwards puts the default back.
  ASSERT_TRUE(platform::SetMultiByteCodePage(949));
  const auto expected = Drawn(in, FontRecord("NanumGothic", 30, HANGEUL_CHARSET), "\xC7\xD1\xB1\xDB", 0, 0);
  platform::SetMultiByteCodePage(0);
  EXPECT_TRUE(PixelsOf(Load(s.Path("out.png"))) == expected);
  // Guards against glyphs that draw nothing.
  EXPECT_FALSE(expected == PixelsOf(in));
}

TEST(Runner, ConfigureFontNeedsTheWindowsRunner) {
  Scratch s;
  const Result r = s.Zarn({"configure", "--font", "f.lf"});
  EXPECT_EQ(r.code, 1);
  // Exit code 1 without the help line: the request is well formed, but this build cannot carry it
  // out.
  EXPECT_EQ(r.err,
            "zarn: this build has no font dialog; use the Windows runner, or give text a face name: "
            "zarn apply text font=NAME height=N\n");
  // The refused command must not leave a font record behind.
  EXPECT_FALSE(fs::exists(s.Dir() / "f.lf"));
}

struct ApplyCase {
  const char* name;
  // Only the operation and its keys are listed here; the test adds "apply" before them and the
  // input and output names after.
  std::vector<std::string> words;  // between apply and IN OUT
  std::string message;
  // Expected exit code: 2 where the message ends with the help line, 1 where it does not.
  int code;
  // When set, the text is written to s.json before the run; it is also expected among the files
  // left afterwards.
  std::string scene = "";  // written to s.json when not empty
};

class ApplyErrorTest : public testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyErrorTest, ExactMessageAndNoOutput) {
  Scratch s;
  Save(s.Path("in.png"), PositionImage(5, 4));
  if (!GetParam().scene.empty()) WriteBytes(s.Path("s.json"), TextBytes(GetParam().scene));
  std::vector<std::string> words = {"apply"};
  words.insert(words.end(), GetParam().words.begin(), GetParam().words.end());
  words.insert(words.end(), {"in.png", "out.png"});
  const Result r = s.Zarn(words);
  EXPECT_EQ(r.err, GetParam().message);
  EXPECT_EQ(r.code, GetParam().code);
  std::vector<std::string> files = {"in.png"};
  if (!GetParam().scene.empty()) files.push_back("s.json");
  // Afterwards the directory must hold only the inputs: no out.png and no leftover temporary file.
  EXPECT_EQ(FilesIn(s.Dir()), files);
}

// In every case below, code 2 comes with the help line and code 1 without it. The value 1O
// contains a letter O, not a zero. The face name has 26 + 6 = 32 characters, one more than the 31
// allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyErrorTest,
    testing::Values(
        ApplyCase{"OutOfRange", {"koch-line", "depth=13"}, "zarn: koch-line: depth=13 is above 12\n"
                  "Run 'zarn apply --help' for its options.\n", 2},
        ApplyCase{"NotAChoice", {"rotate", "anchor=2"}, "zarn: rotate: anchor=2 is not one of 0, 1, -1\n"
                  "Run 'zarn apply --help' for its options.\n", 2},
        ApplyCase{"Malformed", {"line", "x1=1O"}, "zarn: line: x1='1O' is not a number\n"
                  "Run 'zarn apply --help' for its options.\n", 2},
        ApplyCase{"UnknownName", {"line", "colour=#ffffff"}, "zarn: line: unknown parameter 'colour'\n"
                  "Run 'zarn apply --help' for its options.\n", 2},
        ApplyCase{"Repeated", {"line", "x1=1", "x1=2"}, "zarn: line: parameter 'x1' given twice\n"
                  "Run 'zarn apply --help' for its options.\n", 2},
        ApplyCase{"MissingEquals", {"mosaic", "12"}, "zarn: mosaic: expected key=value, got '12'\n"
                  "Run 'zarn apply --help' for its options.\n", 2},
        ApplyCase{"LongFaceName",
                  {"text", "font=abcdefghijklmnopqrstuvwxyzABCDEF"},
                  "zarn: text: font=abcdefghijklmnopqrstuvwxyzABCDEF: a face name has at most 31 characters\n",
                  1},
        ApplyCase{"UnknownCodePage", {"text", "codepage=437"},
                  "zarn: text: codepage=437 is not one of 0, 932, 936, 949, 950, 1252\n"
                  "Run 'zarn apply --help' for its options.\n", 2},
        ApplyCase{"RefusedByTheBody",
                  {"mosaic", "id=3"},
                  "zarn: mosaic: id=3: the image has no object-id channel\n",
                  1},
        // Only the operation can read a pattern: a refusal there fails the
        // file (1); a value outside the table's range is a usage error (2).
        ApplyCase{"PatternOnlyTheOperationJudges",
                  {"mask", "pattern=ff"},
                  "zarn: mask: pattern=ff: not zarn, checker or hex digits for 16 rows of whole bytes\n",
                  1},
        ApplyCase{"BelowTheTablesRange",
                  {"blur", "radius=-3"},
                  "zarn: blur: radius=-3 is below 0\n"
                  "Run 'zarn apply --help' for its options.\n",
                  2},
        ApplyCase{"MistypedOperation",
                  {"blr"},
                  "zarn: unknown operation 'blr' (see zarn apply --list); did you mean \"blur\"?\n"
                  "Run 'zarn apply --help' for its options.\n",
                  2}),
    [](const testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

// ---- Scene files --------------------------------------------------------------------

const char* kBallScene = R"({"camera": {"position": [0, 0, 0], "target": [0, 0, -1], "fov": 90},
  "nodes": [{"name": "ball", "position": [0, 0, -5]}]})";

// Scene errors. The JSON position 2:12 is the '{' in the line `  "camera" {}`: two spaces, eight
// characters for "camera" and a space come before it. The size mismatch is prefixed with the
// input's name.
INSTANTIATE_TEST_SUITE_P(
    SceneCases, ApplyErrorTest,
    testing::Values(
        ApplyCase{"NoScene",
                  {"node-marker"},
                  "zarn: node-marker needs --scene FILE (a camera and named nodes, see the README)\n"
                  "Run 'zarn apply --help' for its options.\n",
                  2},
        ApplyCase{"MissingFile", {"node-marker", "--scene", "none.json"}, "zarn: none.json: no such file\n", 1},
        ApplyCase{"Syntax",
                  {"node-marker", "--scene", "s.json"},
                  "zarn: s.json:2:12: not valid JSON: syntax error while parsing object separator - "
                  "unexpected '{'; expected ':'\n",
                  1,
                  "{\n  \"camera\" {}\n}"},
        ApplyCase{"Field",
                  {"node-marker", "--scene", "s.json"},
                  "zarn: s.json: nodes[0].position: expected 3 numbers\n",
                  1,
                  R"({"camera": {"position": [0, 0, 0], "target": [0, 0, -1], "fov": 90},
                      "nodes": [{"name": "a", "position": [1, 2]}]})"},
        ApplyCase{"FrameSizeDiffers",
                  {"node-marker", "--scene", "s.json"},
                  "zarn: in.png: s.json: frame is 320 x 180, the image 5 x 4\n",
                  1,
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
    Image image = PositionImage(7, 5);
    // Setting the first pixel's blue channel to the frame number makes the three frames differ, so
    // a swapped output would be caught.
    image.storage->Pixels()[0].b = static_cast<std::uint16_t>(f);
    Save(s.Path("in/shot.000" + std::to_string(f) + ".png"), image);
    frames.push_back(PixelsOf(image));
  }
  WriteBytes(s.Path("scene.json"), TextBytes(kBallScene));
  // Two workers process the frames; each output must still be the mirror of its own input.
  Result r = s.Zarn({"run", "in/shot.%04d.png", "out/shot.%04d.png", "--scene", "scene.json", "--jobs", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (int f = 1; f <= 3; ++f)
    ExpectMirrored(frames[f - 1], PixelsOf(Load(s.Path("out/shot.000" + std::to_string(f) + ".png"))), 7, 5,
                   true, false);

  // A camera whose target is its own position is rejected before any frame, so the out2 directory
  // is never made.
  WriteBytes(s.Path("bad.json"),
             TextBytes(R"({"camera": {"position": [0, 0, 0], "target": [0, 0, 0], "fov": 90}})"));
  r = s.Zarn({"run", "in/shot.%04d.png", "out2/shot.%04d.png", "--scene", "bad.json"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zarn: bad.json: camera.target: the same point as camera.position\n");
  EXPECT_FALSE(fs::exists(s.Dir() / "out2"));

  // A frame of another size than the scene's fails by name; the rest go on.
  WriteBytes(s.Path("sized.json"),
             TextBytes(R"({"camera": {"position": [0, 0, 0], "target": [0, 0, -1], "fov": 90},
                           "frame": {"width": 7, "height": 5}})"));
  // The 6 x 5 fourth frame does not match the scene's 7 x 5. It fails on its own, giving exit code
  // 1, while frames 1 to 3 are still written.
  Save(s.Path("in/shot.0004.png"), PositionImage(6, 5));
  r = s.Zarn({"run", "in/shot.%04d.png", "out3/shot.%04d.png", "--scene", "sized.json"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("in/shot.0004.png: sized.json: frame is 7 x 5, the image 6 x 5\n"), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(s.Dir() / "out3/shot.0003.png"));
  EXPECT_FALSE(fs::exists(s.Dir() / "out3/shot.0004.png"));
}

// The example scene of the README marks the demo's disc and bar.
TEST(Runner, TheExampleSceneMarksTheDemoFrame) {
  Scratch s;
  ASSERT_EQ(s.Zarn({"demo", "d"}).code, 0);
  // The source tree's location comes from this environment variable; the scene file is read from
  // its data directory.
  const char* source = std::getenv("ZARN_SOURCE");
  ASSERT_NE(source, nullptr);
  const Result r = s.Zarn({"apply", "node-marker", "name=disc", "color=#ff0000", "--scene",
                           std::string(source) + "/tests/data/demo_scene.json", "--frame", "3",
                           "d/input/frame.0003.png", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The disc's centre on frame 3: 36 + 248 * 2 / 7 = 106, row 90.
  const Image out = Load(s.Path("out.png"));
  // The centre and the points 6 pixels to its left and 6 below it must all be fully opaque red in
  // 16-bit channels.
  for (const auto& [x, y] : {std::pair{106, 90}, std::pair{100, 90}, std::pair{106, 96}})
    EXPECT_EQ(PixelsOf(out)[y * out.width + x], (BMM_Color_64{65535, 0, 0, 65535})) << x << "," << y;
}

}  // namespace
