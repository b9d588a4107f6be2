// The toolkit operations that cannot do their work without memory of their
// own answer 0 when it is refused, and leave the picture as it was; with the
// memory they answer 1. Each is run with its first own allocation refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "platform/memory.h"
#include "support/bitmaps.h"

namespace {

struct AnsweredCase {
  const char* name;
  std::function<int(Canvas&)> run;
};

class AnsweredRefusals : public testing::TestWithParam<AnsweredCase> {};

std::vector<BMM_Color_64> CanvasPixels(const Canvas& canvas) {
  return {canvas.pixels, canvas.pixels + static_cast<std::size_t>(canvas.width) * canvas.height};
}

TEST_P(AnsweredRefusals, RefusedMemoryAnswersZeroAndChangesNothing) {
  auto bitmap = zarntest::PositionBitmap(12, 8);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  ASSERT_TRUE(canvas.HasPixels());
  canvas.SetSecondColor({1, 2, 3, 4});
  const std::vector<BMM_Color_64> before = CanvasPixels(canvas);
  platform::FailAllocation(1);
  const int answer = GetParam().run(canvas);
  platform::FailAllocation(0);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(CanvasPixels(canvas), before);

  Canvas fresh(nullptr, nullptr, bitmap.get());
  fresh.SetSecondColor({1, 2, 3, 4});
  EXPECT_EQ(GetParam().run(fresh), 1);
  EXPECT_NE(CanvasPixels(fresh), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnsweredRefusals,
    testing::Values(AnsweredCase{"Reduce", [](Canvas& c) { return c.Reduce(1, 1, 0.5f, 0.5f); }},
                    AnsweredCase{"ReduceCentered", [](Canvas& c) { return c.ReduceCentered(0.25f, 0.5f); }},
                    AnsweredCase{"TileImage", [](Canvas& c) { return c.TileImage(1, 2.5f, 3.0f); }}),
    [](const testing::TestParamInfo<AnsweredCase>& info) { return std::string(info.param.name); });

// Refused factors are answered the same way, with nothing allocated.
TEST(AnsweredRefusals, RefusedFactorsAnswerZero) {
  auto bitmap = zarntest::PositionBitmap(4, 4);
  Canvas canvas(nullptr, nullptr, bitmap.get());
  const std::vector<BMM_Color_64> before = CanvasPixels(canvas);
  EXPECT_EQ(canvas.Reduce(0, 0, 1.5f, 0.5f), 0);
  EXPECT_EQ(canvas.ReduceCentered(0.5f, 0.0f), 0);
  EXPECT_EQ(canvas.TileImage(0, 1.0f, 1.0f), 0);
  EXPECT_EQ(canvas.TileImage(0, 0.5f, 2.0f), 0);
  EXPECT_EQ(CanvasPixels(canvas), before);
}

}  // namespace
