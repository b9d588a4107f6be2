/*
 * Exercises Canvas's block and averaging operations on small position-coloured bitmaps: Clear,
 * CopyBlock and PasteBlock with blocks hanging off any edge, CellAverage and the CellAverages
 * grid, Reduce and ReduceCentered, and DrawBitmapResource. Each test wraps a PositionBitmap in a
 * Canvas built with two null pointers, acts on it, and reads the canvas back through the fxtest
 * helpers. Every expected colour is worked out from PositionColor, so each pixel's expected value
 * follows from its coordinates alone. The parameterised Blocks suite runs every BlockCase through
 * both copy and paste, deriving each entry's expected value from whether it maps onto the canvas.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/fixtures.h"
#include "platform/module.h"
#include "resources/zarn_resources.h"

namespace {

using zarntest::PositionBitmap;
using zarntest::PositionColor;

constexpr BMM_Color_64 kBack{7, 8, 9, 10};
// Prefilled into destinations so that any entry CopyBlock or CellAverage does not write is still
// this value.
constexpr BMM_Color_64 kUntouched{1, 2, 3, 4};

TEST(Clear, FillsEveryPixelWithTheSecondColour) {
  auto bitmap = PositionBitmap(3, 2);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  canvas.SetSecondColor(kBack);
  canvas.Clear();
  // A 3 x 2 bitmap gives six pixels, all of which must now be kBack.
  EXPECT_EQ(fxtest::CanvasPixels(canvas), std::vector<BMM_Color_64>(6, kBack));
  // Only the canvas changes until it is stored.
  EXPECT_EQ(zarntest::Pixels(*bitmap)[5], PositionColor(2, 1));
}

// A block of w x h at (x, y) on the 5 x 4 position canvas. The expected
// result is worked out pixel by pixel: block entry (j, i) belongs to canvas
// pixel (x + j, y + i) when that pixel exists, and to nothing otherwise.
struct BlockCase {
  const char* name;
  int x, y, w, h;
};

class Blocks : public testing::TestWithParam<BlockCase> {};

TEST_P(Blocks, CopyTakesOnlyCanvasPixels) {
  const BlockCase& c = GetParam();
  auto bitmap = PositionBitmap(5, 4);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  // The product is taken in size_t; for ZeroWidth the buffer is empty.
  std::vector<BMM_Color_64> dst(static_cast<std::size_t>(c.w) * c.h, kUntouched);
  // CopyBlock is expected to return 1 for every case, including blocks wholly off the canvas and
  // zero width.
  EXPECT_EQ(canvas.CopyBlock(c.x, c.y, c.w, c.h, dst.data()), 1);
  for (int i = 0; i < c.h; ++i)
    for (int j = 0; j < c.w; ++j) {
      const int px = c.x + j, py = c.y + i;
      const bool inside = px >= 0 && px < 5 && py >= 0 && py < 4;
      SCOPED_TRACE("entry " + std::to_string(j) + "," + std::to_string(i));
      // E.g. PastLeft (-2, 1, 4 x 2): entry (0, 0) maps to pixel (-2, 1), which is off the canvas,
      // so it stays kUntouched; entry (2, 0) maps to (0, 1) and must hold PositionColor(0, 1).
      EXPECT_EQ(dst[i * c.w + j], inside ? PositionColor(px, py) : kUntouched);
    }
}

TEST_P(Blocks, PastePlacesOnlyCanvasPixels) {
  const BlockCase& c = GetParam();
  auto bitmap = PositionBitmap(5, 4);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  canvas.SetSecondColor(kBack);
  // Clearing first makes every uncovered pixel kBack, so a stray write by PasteBlock shows.
  canvas.Clear();
  std::vector<BMM_Color_64> src;
  for (int i = 0; i < c.h; ++i)
    for (int j = 0; j < c.w; ++j) src.push_back(PositionColor(50 + j, 50 + i));
  canvas.PasteBlock(c.x, c.y, c.w, c.h, src.data());
  for (int py = 0; py < 4; ++py)
    for (int px = 0; px < 5; ++px) {
      // The inverse of the copy mapping: canvas pixel (px, py) takes block entry (px - x, py - y)
      // when that entry exists.
      const int j = px - c.x, i = py - c.y;
      const bool covered = j >= 0 && j < c.w && i >= 0 && i < c.h;
      SCOPED_TRACE("pixel " + std::to_string(px) + "," + std::to_string(py));
      EXPECT_EQ(fxtest::At(canvas, px, py), covered ? PositionColor(50 + j, 50 + i) : kBack);
    }
}

// The lambda names each instance after its case, so the names must stay unique and usable as test
// names.
INSTANTIATE_TEST_SUITE_P(
    Edges, Blocks,
    testing::Values(BlockCase{"Inside", 1, 1, 3, 2}, BlockCase{"Whole", 0, 0, 5, 4},
                    BlockCase{"PastLeft", -2, 1, 4, 2}, BlockCase{"PastTop", 1, -2, 2, 3},
                    BlockCase{"PastRight", 3, 0, 4, 2}, BlockCase{"PastBottom", 0, 2, 2, 5},
                    BlockCase{"WiderOnBothSides", -2, 1, 9, 2},
                    BlockCase{"AllFourEdges", -1, -1, 7, 6}, BlockCase{"WhollyLeft", -3, 0, 3, 2},
                    BlockCase{"WhollyRight", 5, 0, 2, 2}, BlockCase{"WhollyAbove", 0, -2, 2, 2},
                    BlockCase{"WhollyBelow", 0, 4, 2, 2}, BlockCase{"ZeroWidth", 1, 1, 0, 2}),
    [](const testing::TestParamInfo<BlockCase>& p) { return std::string(p.param.name); });

TEST(Blocks, CopyThenPasteRestoresTheBlock) {
  auto bitmap = PositionBitmap(5, 4);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  std::vector<BMM_Color_64> block(6);
  canvas.CopyBlock(2, 1, 3, 2, block.data());
  // No second colour is set, so outside the block the cleared value is expected to be
  // BMM_Color_64{}.
  canvas.Clear();
  canvas.PasteBlock(2, 1, 3, 2, block.data());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      // The block spans x 2..4 and y 1..2; x <= 4 holds for every pixel of the 5-wide canvas.
      const bool inBlock = x >= 2 && y >= 1 && y <= 2;
      EXPECT_EQ(fxtest::At(canvas, x, y), inBlock ? PositionColor(x, y) : BMM_Color_64{})
          << x << "," << y;
    }
}

// Means of the 4 x 4 position fixture (r = x + 10y, g = 1000 + x,
// b = 2000 + y): every 2 x 2 cell sums to an odd half, so truncation shows.
TEST(CellAverage, DividesByTheFullCellAreaTruncating) {
  // Worked row three: cell column 1 of width 3 starts at x = 3, so only x = 3 over rows 0..2
  // exists; r = (3 + 13 + 23) / 9 = 4, g = 3009 / 9 = 334, b = 6003 / 9 = 667.
  auto bitmap = PositionBitmap(4, 4);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  struct Case {
    int col, row, cw, ch;
    BMM_Color_64 mean;
  } cases[] = {
      {0, 0, 2, 2, {5, 1000, 2000, 65535}},      // 22/4, 4002/4, 8002/4
      {1, 1, 2, 2, {27, 1002, 2002, 65535}},     // 110/4, 4010/4, 8010/4
      {1, 0, 3, 3, {4, 334, 667, 65535}},        // cut at the right: x = 3 only, /9
      {1, 1, 3, 3, {3, 111, 222, 65535}},        // one pixel, (3, 3), over nine
      {2, 3, 1, 1, {32, 1002, 2003, 65535}},     // a single pixel
      // A cell 2^62 pixels to the left: nothing of it on the canvas, and
      // no pointer made that far off.
      {INT_MIN, 0, INT_MAX, 2, {0, 0, 0, 65535}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    // Starting from kUntouched proves the call writes every channel, including alpha 65535 and the
    // zero means of the off-canvas cell.
    BMM_Color_64 out = kUntouched;
    canvas.CellAverage(c.col, c.row, c.cw, c.ch, &out);
    EXPECT_EQ(out, c.mean);
  }
}

TEST(CellAverages, GridOfMeansRowByRow) {
  auto bitmap = PositionBitmap(4, 4);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  // The grid holds cols * rows means row by row, and the caller releases it with std::free.
  BMM_Color_64* grid = canvas.CellAverages(2, 2);
  ASSERT_NE(grid, nullptr);
  const std::vector<BMM_Color_64> expected = {
      {5, 1000, 2000, 65535}, {7, 1002, 2000, 65535},
      {25, 1000, 2002, 65535}, {27, 1002, 2002, 65535}};
  EXPECT_EQ(std::vector<BMM_Color_64>(grid, grid + 4), expected);
  std::free(grid);

  // 4 / 3 truncates to cells of one pixel: row 3 and column 3 take no part.
  grid = canvas.CellAverages(3, 3);
  ASSERT_NE(grid, nullptr);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      BMM_Color_64 p = PositionColor(col, row);
      // A one-pixel cell's mean equals the pixel, but its alpha is still expected to come out as
      // 65535.
      p.a = 65535;
      EXPECT_EQ(grid[row * 3 + col], p) << col << "," << row;
    }
  std::free(grid);
}

// The grid is gathered row by row (packed lanes for cells up to 65537
// pixels, 64-bit sums above); each entry must equal the plain per-cell mean.
TEST(CellAverages, AgreeWithCellAverageForEveryCellShape) {
  struct Case {
    int w, h, cols, rows;
  } cases[] = {{7, 5, 2, 2}, {9, 9, 3, 3}, {10, 7, 3, 2}, {5, 6, 5, 1},
               {6, 5, 1, 5}, {256, 256, 1, 1}, {257, 256, 1, 1}, {300, 301, 1, 2}, {64, 64, 7, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " by " +
                 std::to_string(c.cols) + "x" + std::to_string(c.rows));
    auto storage = MemoryStorage::Create(c.w, c.h);
    std::uint32_t seed = 12345;
    for (int i = 0; i < c.w * c.h; ++i) {
      // A fixed linear congruential step, so every run fills the same pixels.
      seed = seed * 1103515245u + 12345u;
      // Mostly near full scale, so a sum that spills out of its lane shows.
      const auto v = static_cast<std::uint16_t>(65535 - (seed >> 16) % 64);
      storage->Pixels()[i] = {v, static_cast<std::uint16_t>(65535 - (seed >> 8) % 3),
                              static_cast<std::uint16_t>(seed >> 16), 65535};
    }
    Bitmap bitmap(std::move(storage));
    Canvas canvas(nullptr, nullptr, &bitmap);
    BMM_Color_64* grid = canvas.CellAverages(c.cols, c.rows);
    ASSERT_NE(grid, nullptr);
    // Cell size truncates as CellAverages does, e.g. 10 / 3 = 3 and 7 / 2 = 3, leaving the
    // remainder columns and rows out.
    const int cw = c.w / c.cols, ch = c.h / c.rows;
    for (int row = 0; row < c.rows; ++row)
      for (int col = 0; col < c.cols; ++col) {
        BMM_Color_64 expected{};
        canvas.CellAverage(col, row, cw, ch, &expected);
        ASSERT_EQ(grid[row * c.cols + col], expected) << col << "," << row;
      }
    std::free(grid);
  }
}

TEST(Reduce, PlacesTheShrunkPictureOnTheSecondColour) {
  auto bitmap = PositionBitmap(4, 4);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  canvas.SetSecondColor(kBack);
  // Halving 4 x 4 gives the 2 x 2 means from CellAverages(2, 2), placed with their corner at
  // column 1, row 2.
  canvas.Reduce(1, 2, 0.5f, 0.5f);
  const BMM_Color_64 b = kBack;
  const std::vector<BMM_Color_64> expected = {
      b, b, b, b,  //
      b, b, b, b,  //
      b, {5, 1000, 2000, 65535}, {7, 1002, 2000, 65535}, b,
      b, {25, 1000, 2002, 65535}, {27, 1002, 2002, 65535}, b};
  EXPECT_EQ(fxtest::CanvasPixels(canvas), expected);
}

TEST(Reduce, CentredHalfOnFourByFour) {
  auto bitmap = PositionBitmap(4, 4);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  canvas.SetSecondColor(kBack);
  // The 2 x 2 result lands at (1, 1), leaving a one-pixel border of kBack on each side.
  canvas.ReduceCentered(0.5f, 0.5f);
  EXPECT_EQ(fxtest::At(canvas, 0, 0), kBack);
  EXPECT_EQ(fxtest::At(canvas, 1, 1), (BMM_Color_64{5, 1000, 2000, 65535}));
  EXPECT_EQ(fxtest::At(canvas, 2, 2), (BMM_Color_64{27, 1002, 2002, 65535}));
  EXPECT_EQ(fxtest::At(canvas, 3, 3), kBack);
}

TEST(Reduce, OddWidthLeavesTheLastColumnOut) {
  // 5 wide by 0.5: 2 columns of cell width 2; column 4 takes no part.
  auto bitmap = PositionBitmap(5, 2);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  canvas.SetSecondColor(kBack);
  canvas.Reduce(0, 0, 0.5f, 1.0f);
  const BMM_Color_64 b = kBack;
  const std::vector<BMM_Color_64> expected = {
      {0, 1000, 2000, 65535}, {2, 1002, 2000, 65535}, b, b, b,
      {10, 1000, 2001, 65535}, {12, 1002, 2001, 65535}, b, b, b};
  EXPECT_EQ(fxtest::CanvasPixels(canvas), expected);
}

TEST(Reduce, ByOneKeepsColoursAndMakesEveryPixelOpaque) {
  auto bitmap = PositionBitmap(3, 3);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  // Cells of one pixel keep each colour, while alpha is forced to 65535.
  canvas.Reduce(0, 0, 1.0f, 1.0f);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      BMM_Color_64 p = PositionColor(x, y);
      p.a = 65535;
      EXPECT_EQ(fxtest::At(canvas, x, y), p);
    }
}

TEST(Reduce, FactorThatShrinksToNothingClears) {
  auto bitmap = PositionBitmap(4, 4);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  canvas.SetSecondColor(kBack);
  // Fewer than one whole column remains, so the canvas is expected to be left all kBack.
  canvas.Reduce(0, 0, 0.2f, 1.0f);  // 4 * 0.2 = 0.8 columns
  EXPECT_EQ(fxtest::CanvasPixels(canvas), std::vector<BMM_Color_64>(16, kBack));
}

TEST(DrawBitmapResource, ReportsWhetherTheLogoWasDrawn) {
  auto bitmap = PositionBitmap(4, 4);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  // The snapshot is taken before the skip check so the comparison below sees the untouched canvas.
  const auto before = fxtest::CanvasPixels(canvas);
  if (platform::HasModuleResources()) GTEST_SKIP() << "drawn for real in the Windows tests";
  // Without module resources the call must return 0 and leave every pixel as it was.
  EXPECT_EQ(canvas.DrawBitmapResource(ZARN_LOGO_BITMAP), 0);
  EXPECT_EQ(fxtest::CanvasPixels(canvas), before);
}

}  // namespace
