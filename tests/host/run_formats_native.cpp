// The runner end to end on PNG and OpenEXR frames: every flag over 16-bit
// sequences, PNG layouts kept, EXR channels at full precision.
#include <gtest/gtest.h>

#include <filesystem>

#include "end_to_end.h"
#include "runner.h"
#include "support/bitmaps.h"

namespace fs = std::filesystem;
using zarn::io::ExrChannel;
using zarn::io::FileType;
using zarn::io::Image;
using namespace zarntest;

namespace {

// ---- PNG16 RGBA sequences, every flag combination -------------------------

struct FlagCase {
  const char* name;
  std::vector<std::string> flags;
  bool horizontal;
  bool vertical;
};

class FlagTest : public testing::TestWithParam<FlagCase> {};

TEST_P(FlagTest, SequenceMirroredExactly) {
  const FlagCase& c = GetParam();
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  const int w = 7, h = 5;
  std::vector<std::vector<BMM_Color_64>> frames;
  for (int f = 1; f <= 3; ++f) {
    Image image = PositionImage(w, h);
    image.storage->Pixels()[0].b = static_cast<std::uint16_t>(f);  // frames differ
    Save(s.Path("in/shot." + std::string("000") + std::to_string(f) + ".png"), image);
    frames.push_back(PixelsOf(image));
  }
  std::vector<std::string> words = {"run", "in/shot.%04d.png", "out/shot.%04d.png"};
  words.insert(words.end(), c.flags.begin(), c.flags.end());
  const Result r = s.Zarn(words);
  ASSERT_EQ(r.code, 0) << r.err;
  for (int f = 1; f <= 3; ++f) {
    SCOPED_TRACE(f);
    Image out = Load(s.Path("out/shot.000" + std::to_string(f) + ".png"));
    EXPECT_EQ(out.pngChannels, 4);
    EXPECT_EQ(out.pngDepth, 16);
    ExpectMirrored(frames[f - 1], PixelsOf(out), w, h, c.horizontal, c.vertical);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, FlagTest,
    testing::Values(FlagCase{"Default", {}, true, false},
                    FlagCase{"HorizontalOff", {"--horizontal", "off"}, false, false},
                    FlagCase{"VerticalOn", {"--vertical", "on"}, true, true},
                    FlagCase{"VerticalOnly", {"--horizontal", "off", "--vertical", "on"}, false, true}),
    [](const testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// ---- PNG layouts come back in their own layout ------------------------------

struct LayoutCase {
  const char* name;
  int channels;
  int depth;
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, WrittenBackInTheInputLayout) {
  const LayoutCase& c = GetParam();
  Scratch s;
  const int w = 6, h = 4;
  Image in = PositionImage(w, h);
  in.type = FileType::Png;
  in.pngChannels = c.channels;
  in.pngDepth = c.depth;
  // Values the layout holds exactly: equal r, g, b for gray, 8-bit steps
  // widened by 257 for 8-bit files, opaque where there is no alpha.
  BMM_Color_64* p = in.storage->Pixels();
  for (int i = 0; i < w * h; ++i) {
    std::uint16_t v[4] = {static_cast<std::uint16_t>(i * 2311 + 5), static_cast<std::uint16_t>(i * 977 + 100),
                          static_cast<std::uint16_t>(65535 - i * 1500), static_cast<std::uint16_t>(i * 2000 + 7)};
    if (c.depth == 8)
      for (auto& x : v) x = static_cast<std::uint16_t>((x >> 8) * 257);
    if (c.channels <= 2) v[1] = v[2] = v[0];
    if (c.channels == 1 || c.channels == 3) v[3] = 65535;
    p[i] = {v[0], v[1], v[2], v[3]};
  }
  Save(s.Path("in.png"), in);
  const Result r = s.Zarn({"run", "in.png", "out.png", "--vertical", "on"});
  ASSERT_EQ(r.code, 0) << r.err;
  Image out = Load(s.Path("out.png"));
  EXPECT_EQ(out.pngChannels, c.channels);
  EXPECT_EQ(out.pngDepth, c.depth);
  ExpectMirrored(PixelsOf(in), PixelsOf(out), w, h, true, true);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         testing::Values(LayoutCase{"Gray8", 1, 8}, LayoutCase{"GrayAlpha8", 2, 8},
                                         LayoutCase{"Rgb8", 3, 8}, LayoutCase{"Rgba8", 4, 8},
                                         LayoutCase{"Gray16", 1, 16}, LayoutCase{"Rgb16", 3, 16}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// ---- OpenEXR: full precision, depth and id move with their pixel ------------

TEST(Runner, ExrKeepsFullPrecisionAndMovesDepthAndId) {
  for (const char* idName : {"id", "objectId"}) {
    SCOPED_TRACE(idName);
    Scratch s;
    const int w = 5, h = 4;
    Image in = ExrFixture(w, h);
    in.exr[5].name = idName;
    Save(s.Path("in.exr"), in);
    const Image stored = Load(s.Path("in.exr"));
    const Result r = s.Zarn({"run", "in.exr", "out.exr", "--vertical", "on"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Image out = Load(s.Path("out.exr"));
    ASSERT_EQ(out.exr.size(), stored.exr.size());
    for (std::size_t c = 0; c < stored.exr.size(); ++c) {
      const ExrChannel& a = stored.exr[c];
      const ExrChannel& b = out.exr[c];
      SCOPED_TRACE(a.name);
      EXPECT_EQ(b.name, a.name);
      EXPECT_EQ(b.pixelType, a.pixelType);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          const std::size_t from = Source(x, y, w, h, true, true);
          if (a.pixelType == zarn::io::kPixelHalf) ASSERT_EQ(b.h[i], a.h[from]) << x << "," << y;
          else ASSERT_EQ(b.u[i], a.u[from]) << x << "," << y;
        }
    }
    // The bitmap's extra channels as the filter saw them moved too: Z, a
    // distance, is the host's depth negated.
    EXPECT_EQ(out.storage->FloatChannel()[0], -(100.0f + (w - 1) + 1000.0f * (h - 1)));
    EXPECT_EQ(out.storage->U16Channel()[0], 65535);
  }
}

TEST(Runner, PngToExrAndBack) {
  Scratch s;
  // 16-bit values a half-float channel holds exactly: small whole numbers
  // over 65535 and 65535 itself.
  Image in = PositionImage(4, 3);
  for (int i = 0; i < 12; ++i)
    in.storage->Pixels()[i] = {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(2 * i), 65535,
                               static_cast<std::uint16_t>(i % 2 ? 65535 : 0)};
  Save(s.Path("in.png"), in);
  ASSERT_EQ(s.Zarn({"run", "in.png", "mid.exr", "--horizontal", "off"}).code, 0);
  const Image mid = Load(s.Path("mid.exr"));
  ASSERT_EQ(mid.exr.size(), 4u);  // A, B, G, R
  EXPECT_EQ(mid.exr[0].name, "A");
  EXPECT_EQ(mid.exr[0].pixelType, zarn::io::kPixelHalf);
  const Result r = s.Zarn({"run", "mid.exr", "back.png", "--horizontal", "off"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Image back = Load(s.Path("back.png"));
  EXPECT_EQ(back.pngChannels, 4);
  EXPECT_EQ(back.pngDepth, 16);
  EXPECT_EQ(PixelsOf(back), PixelsOf(in));
}

// A one-part file whose scan-line part also carries a tile description (as
// the EXR fuzzer made it): what zarn writes must read back, which it did
// not while the stray description went along and marked the file tiled.
// Scan-line parts carrying a stray tile description, found by the EXR
// fuzzer: a one-part file marked multi-part, and a plain one-part file
// without a type whose description asks for MIP levels (written as tiled
// with its one level, it lacked the rest and could not be read back).
TEST(Runner, ScanLinePartWithAStrayTileDescriptionIsWrittenReadably) {
  const char* source = std::getenv("ZARN_SOURCE");
  ASSERT_NE(source, nullptr);
  for (const char* name : {"scanline-part-with-tiles.exr", "scanline-file-with-mipmap-tiles.exr"}) {
    SCOPED_TRACE(name);
    Scratch s;
    // The fuzz input's first byte is the target's mirror flags.
    const std::vector<std::uint8_t> input = Bytes(std::string(source) + "/fuzz/corpus/exr_io_fuzz/" + name);
    ASSERT_GT(input.size(), 1u);
    WriteBytes(s.Path("in.exr"), std::vector<std::uint8_t>(input.begin() + 1, input.end()));
    Result r = s.Zarn({"run", "in.exr", "once.exr"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = s.Zarn({"run", "once.exr", "twice.exr"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "zarn: 1 frame written, 0 failed, 0 skipped in T s\n");
    // Compared from zarn's first output on: the inputs' chunks are damaged,
    // and what OpenEXR makes of a chunk that inflates short is whatever its
    // buffer held.
    ExpectMirrored(PixelsOf(Load(s.Path("once.exr"))), PixelsOf(Load(s.Path("twice.exr"))), 2, 2, true, false);
  }
}

// EXR frames with depth and ids to PNG, which has room for neither: said
// once for the run, not once a frame, and once for an apply.
TEST(Runner, ChannelsAPngCannotHoldAreNamedOnce) {
  Scratch s;
  fs::create_directory(s.Dir() / "in");
  for (int f = 1; f <= 3; ++f) Save(s.Path("in/f." + std::to_string(f) + ".exr"), ExrFixture(3, 2));
  // One frame at a time, so the frame named is the first.
  Result r = s.Zarn({"run", "in/f.%d.exr", "out/f.%d.png", "--jobs", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "zarn: out/f.1.png has no room for the channels Z, id of in/f.1.exr; they are not written\n"
            "zarn: 3 frames written, 0 failed, 0 skipped in T s\n");
  r = s.Zarn({"run", "in/f.%d.exr", "exr/f.%d.exr"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zarn: 3 frames written, 0 failed, 0 skipped in T s\n");
  r = s.Zarn({"apply", "mirror-horizontal", "in/f.2.exr", "one.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zarn: one.png has no room for the channels Z, id of in/f.2.exr; they are not written\n");
}

}  // namespace
