/*
 * Checks Canvas's mirroring on a bitmap whose every pixel encodes its own position, so each
 * expected value is just PositionColor of the source coordinate. Parameterised tests run each axis
 * flip, its self-inverse, the two orders of a half turn and mirroring at read time over sizes
 * chosen for edge cases. Plain tests cover the middles of odd sizes, column read and write, and
 * that flips touch only pixels.
 */
#include <gtest/gtest.h>

#include <vector>

#include "canvas/canvas.h"
#include "support/bitmaps.h"

using zarntest::PositionBitmap;
using zarntest::PositionColor;

namespace {
struct Size {
  int width;
  int height;
};

// Copies width*height pixels so two canvases' contents compare as vectors.
std::vector<BMM_Color_64> CanvasPixels(const Canvas& c) {
  return std::vector<BMM_Color_64>(c.pixels, c.pixels + static_cast<std::size_t>(c.width) * c.height);
}

class Mirror : public ::testing::TestWithParam<Size> {};
}  // namespace

TEST_P(Mirror, EachOperationReversesItsAxis) {
  const auto [w, h] = GetParam();
  auto bitmap = PositionBitmap(w, h);
  Canvas c(nullptr, nullptr, bitmap.get());
  // A horizontal flip maps x to w-1-x: in a 4-wide row, x=0 then holds column 3.
  c.MirrorHorizontal();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(c.pixels[y * w + x], PositionColor(w - 1 - x, y)) << x << "," << y;
  c.MirrorHorizontal();  // its own inverse
  c.MirrorVertical();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(c.pixels[y * w + x], PositionColor(x, h - 1 - y)) << x << "," << y;
  // Undoing the vertical flip as well must give back the untouched position colours.
  c.MirrorVertical();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(c.pixels[y * w + x], PositionColor(x, y));
}

TEST_P(Mirror, BothOrdersGiveTheHalfTurn) {
  const auto [w, h] = GetParam();
  auto bitmap = PositionBitmap(w, h);
  Canvas a(nullptr, nullptr, bitmap.get());
  // Both canvases read the same bitmap; flips stay in each canvas's pixels, so b starts from the
  // original picture.
  Canvas b(nullptr, nullptr, bitmap.get());
  a.MirrorHorizontal();
  a.MirrorVertical();
  b.MirrorVertical();
  b.MirrorHorizontal();
  EXPECT_EQ(CanvasPixels(a), CanvasPixels(b));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(a.pixels[y * w + x], PositionColor(w - 1 - x, h - 1 - y));
}

// Each of the four choices read straight into a mirrored canvas.
TEST_P(Mirror, ReadingMirroredPlacesEveryPixel) {
  const auto [w, h] = GetParam();
  auto bitmap = PositionBitmap(w, h);
  for (const bool horizontal : {false, true})
    for (const bool vertical : {false, true}) {
      SCOPED_TRACE(testing::Message() << "horizontal " << horizontal << ", vertical " << vertical);
      // Mirroring given at construction applies while reading, with no later flip call.
      Canvas c(nullptr, nullptr, bitmap.get(), Canvas::Mirroring{horizontal, vertical});
      ASSERT_TRUE(c.HasPixels());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(c.pixels[y * w + x], PositionColor(horizontal ? w - 1 - x : x, vertical ? h - 1 - y : y))
              << x << "," << y;
    }
}

// 300 columns take the row exchange past one block of its buffer; 17 and
// 33 columns take a row's turn through whole vector steps and a middle.
INSTANTIATE_TEST_SUITE_P(Sizes, Mirror,
                         ::testing::Values(Size{3, 1}, Size{1, 3}, Size{4, 4}, Size{5, 5}, Size{1, 1},
                                           Size{2, 7}, Size{8, 3}, Size{300, 3}, Size{17, 4}, Size{33, 3}),
                         [](const testing::TestParamInfo<Size>& p) {
                           // Names each case by its size, e.g. 300x3.
                           return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

TEST(Mirror, MiddleColumnAndRowStayOnOddSizes) {
  auto bitmap = PositionBitmap(5, 5);
  Canvas c(nullptr, nullptr, bitmap.get());
  c.MirrorHorizontal();
  // On width 5 the middle column maps to itself: w-1-x = 4-2 = 2.
  for (int y = 0; y < 5; ++y) EXPECT_EQ(c.pixels[y * 5 + 2], PositionColor(2, y));
  c.MirrorHorizontal();
  c.MirrorVertical();
  for (int x = 0; x < 5; ++x) EXPECT_EQ(c.pixels[2 * 5 + x], PositionColor(x, 2));
}

TEST(Mirror, ColumnReadAndWrite) {
  auto bitmap = PositionBitmap(3, 4);
  Canvas c(nullptr, nullptr, bitmap.get());
  BMM_Color_64 column[4];
  c.ReadColumn(2, column);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(column[y], PositionColor(2, y));
  // Writing into column 0 must leave column 1 as it was.
  c.WriteColumn(0, column);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(c.pixels[y * 3 + 0], PositionColor(2, y));
    EXPECT_EQ(c.pixels[y * 3 + 1], PositionColor(1, y));
  }
}

TEST(Mirror, StateOtherThanPixelsIsUntouched) {
  auto bitmap = PositionBitmap(4, 2, BMM_CHAN_FLOAT);
  SourceCanvas c(nullptr, nullptr, bitmap.get());
  // Channel 1 is requested so there is float data beside the pixels to watch through both flips.
  c.RequestChannel(1);
  c.channel1[0] = 7.5f;
  c.penPos = Point2(1.5f, 2.5f);
  c.MirrorHorizontal();
  c.MirrorVertical();
  EXPECT_EQ(c.channel1[0], 7.5f);
  EXPECT_EQ(c.penPos, Point2(1.5f, 2.5f));
  EXPECT_EQ(c.sourcePixels[0], PositionColor(0, 0));
  // Nothing reaches the bitmap until Store.
  EXPECT_EQ(zarntest::Pixels(*bitmap)[0], PositionColor(0, 0));
}
