// Each vector kernel against the plain one on seeded random inputs: the
// same bits, lane for lane.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernels/kernels.h"

namespace {

using zarn::Kernels;
using zarn::SimdLevel;

std::string LevelName(const testing::TestParamInfo<SimdLevel>& info) {
  return info.param == SimdLevel::kSse2 ? "Sse2" : "Avx2";
}

class VectorKernel : public testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    vector_ = zarn::KernelsFor(GetParam());
    if (!vector_) GTEST_SKIP() << "this processor or build lacks the level";
  }
  const Kernels& plain_ = zarn::kPlainKernels;
  const Kernels* vector_ = nullptr;
};

// Points inside, outside, on cycles and on the disc's edge, and values a
// lane must stop at at once (NaN, infinities), among random ones.
TEST_P(VectorKernel, MandelbrotSpanCountsAsThePlainOne) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> re(-2.5f, 1.0f), im(-1.25f, 1.25f);
  std::uniform_int_distribution<int> length(0, 53);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float special[] = {0.0f, -2.0f, 2.0f, -1.0f, 0.25f, -0.75f, nan, inf, -inf, 1e30f};
  for (int maxIterations : {1, 2, 7, 64, 300}) {
    for (int round = 0; round < 40; ++round) {
      const float cy = round < 4 ? std::array<float, 4>{0.0f, 1.0f, nan, 0.1f}[round] : im(rng);
      std::vector<float> cx(static_cast<std::size_t>(length(rng)));
      for (float& v : cx) v = rng() % 5 == 0 ? special[rng() % std::size(special)] : re(rng);
      std::vector<int> expected(cx.size(), -1), actual(cx.size(), -1);
      plain_.mandelbrotSpan(cx.data(), cy, static_cast<int>(cx.size()), maxIterations, expected.data());
      vector_->mandelbrotSpan(cx.data(), cy, static_cast<int>(cx.size()), maxIterations, actual.data());
      SCOPED_TRACE("max " + std::to_string(maxIterations) + " round " + std::to_string(round));
      ASSERT_EQ(actual, expected);
    }
  }
}

// Counts held at INT32_MAX, not wrapped, for a point that never leaves.
TEST_P(VectorKernel, MandelbrotSpanHoldsTheLargestCount) {
  const float cx[3] = {0.0f, -1.0f, 0.25f};
  int counts[3] = {};
  vector_->mandelbrotSpan(cx, 0.0f, 3, INT32_MAX, counts);
  EXPECT_EQ(counts[0], INT32_MAX);
  EXPECT_EQ(counts[1], INT32_MAX);
  EXPECT_EQ(counts[2], INT32_MAX);
}

std::vector<std::uint16_t> RandomLanes(std::mt19937& rng, int pixels) {
  std::vector<std::uint16_t> lanes(static_cast<std::size_t>(pixels) * 4);
  for (auto& v : lanes) v = static_cast<std::uint16_t>(rng());
  return lanes;
}

std::vector<std::uint32_t> RandomSums(std::mt19937& rng, int pixels) {
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(pixels) * 4);
  for (auto& v : sums) v = static_cast<std::uint32_t>(rng());
  return sums;
}

// Every width up to a few vector steps, each way of sliding, and sums near
// 2^32 so that wrapping shows.
TEST_P(VectorKernel, ColumnSlideSumsAsThePlainOne) {
  std::mt19937 rng(7);
  for (int width = 0; width <= 19; ++width)
    for (int mode = 0; mode < 3; ++mode) {
      const auto in = RandomLanes(rng, width), out = RandomLanes(rng, width);
      const auto start = RandomSums(rng, width);
      auto expected = start, actual = start;
      const std::uint16_t* entering = mode != 1 ? in.data() : nullptr;
      const std::uint16_t* leaving = mode != 0 ? out.data() : nullptr;
      plain_.columnSlide(expected.data(), entering, leaving, width);
      vector_->columnSlide(actual.data(), entering, leaving, width);
      SCOPED_TRACE("width " + std::to_string(width) + " mode " + std::to_string(mode));
      ASSERT_EQ(actual, expected);
    }
}

TEST_P(VectorKernel, PrefixRowSumsAsThePlainOne) {
  std::mt19937 rng(11);
  for (int width = 0; width <= 19; ++width) {
    const auto source = RandomLanes(rng, width);
    const auto above = RandomSums(rng, width);
    std::vector<std::uint32_t> expected(above.size()), actual(above.size());
    plain_.prefixRow(expected.data(), above.data(), source.data(), width);
    vector_->prefixRow(actual.data(), above.data(), source.data(), width);
    SCOPED_TRACE("width " + std::to_string(width));
    ASSERT_EQ(actual, expected);
  }
}

// Every reach from none to past the row, weights of each size and sign.
TEST_P(VectorKernel, BoxRowSumsAsThePlainOne) {
  std::mt19937 rng(13);
  const std::uint32_t weights[] = {0, 1, 0xFFFFFFFFu, 82, 0x80000000u, 0x12345679u};
  for (int width = 0; width <= 11; ++width)
    for (int reach = 0; reach <= width + 1; ++reach)
      for (std::uint32_t weight : weights) {
        const auto columns = RandomSums(rng, width);
        std::vector<std::uint32_t> expected(columns.size(), 1), actual(columns.size(), 2);
        plain_.boxRow(expected.data(), columns.data(), width, reach, weight);
        vector_->boxRow(actual.data(), columns.data(), width, reach, weight);
        SCOPED_TRACE("width " + std::to_string(width) + " reach " + std::to_string(reach) + " weight " +
                     std::to_string(weight));
        ASSERT_EQ(actual, expected);
      }
}

TEST_P(VectorKernel, TapRowSumsAsThePlainOne) {
  std::mt19937 rng(17);
  const std::uint32_t weights[] = {1, 0xFFFFFFFFu, 32767, 0xFFFF8000u, 0x80000000u, 0x9E3779B9u};
  for (int width = 0; width <= 13; ++width)
    for (std::uint32_t weight : weights) {
      const auto source = RandomLanes(rng, width);
      const auto start = RandomSums(rng, width);
      auto expected = start, actual = start;
      plain_.tapRow(expected.data(), source.data(), width, weight);
      vector_->tapRow(actual.data(), source.data(), width, weight);
      SCOPED_TRACE("width " + std::to_string(width) + " weight " + std::to_string(weight));
      ASSERT_EQ(actual, expected);
    }
}

// Sums of every size against divisors, biases at the ends of int, and
// inversion; random sums are drawn from ranges around 0 ... 65535 and
// from all of int.
TEST_P(VectorKernel, FinishRowAsThePlainOne) {
  std::mt19937 rng(19);
  const int divisors[] = {0, 1, 2, 3, 255, 65536, INT32_MAX, -5};
  const int biases[] = {0, 1, -1, 32768, -65535, 70000, INT32_MAX, INT32_MIN};
  for (int width = 0; width <= 9; ++width)
    for (int divisor : divisors)
      for (int bias : biases)
        for (bool invert : {false, true}) {
          std::vector<std::int32_t> sums(static_cast<std::size_t>(width) * 4);
          for (std::size_t i = 0; i < sums.size(); ++i)
            sums[i] = i % 3 == 0 ? static_cast<std::int32_t>(rng())
                                 : static_cast<std::int32_t>(rng() % 200000) - 70000;
          const auto alpha = RandomLanes(rng, width);
          std::vector<std::uint16_t> expected(alpha.size(), 1), actual(alpha.size(), 2);
          plain_.finishRow(sums.data(), width, divisor, bias, invert, alpha.data(), expected.data());
          vector_->finishRow(sums.data(), width, divisor, bias, invert, alpha.data(), actual.data());
          SCOPED_TRACE("width " + std::to_string(width) + " divisor " + std::to_string(divisor) + " bias " +
                       std::to_string(bias) + (invert ? " inverted" : ""));
          ASSERT_EQ(actual, expected);
        }
}

// Pairs of taps over random rows (spans shorter and longer than a chunk of
// finished sums), with coefficients as large as the sums
// allow (a lone 32767 or -32767 fills 32 bits with the shift), odd spans,
// divisors and biases.
TEST_P(VectorKernel, PairedSpanAsThePlainOne) {
  std::mt19937 rng(23);
  for (int round = 0; round < 300; ++round) {
    const int count = 1 + static_cast<int>(rng() % 6);
    const int pixels = 4 + static_cast<int>(rng() % (round % 3 == 0 ? 150 : 18));
    const bool lone = round % 10 == 0;
    const int range = lone ? 32767 : 32767 / (2 * count) / 2;
    std::uniform_int_distribution<int> coefficient(-range, range);
    std::vector<std::vector<std::uint16_t>> rows;
    std::vector<zarn::TapPair> pairs;
    std::int64_t kSum = 0, absSum = 0;
    for (int p = 0; p < count; ++p) {
      const int ka = lone ? (rng() % 2 ? 32767 : -32767) : coefficient(rng);
      const int kb = lone ? 0 : coefficient(rng);
      rows.push_back(RandomLanes(rng, pixels));
      rows.push_back(RandomLanes(rng, pixels));
      kSum += ka + kb;
      absSum += std::abs(ka) + std::abs(kb);
      const auto k = static_cast<std::int32_t>((static_cast<std::uint32_t>(kb) << 16) |
                                               (static_cast<std::uint32_t>(ka) & 0xFFFFu));
      pairs.push_back(zarn::TapPair{rows[rows.size() - 2].data(), rows.back().data(), k});
      if (lone) break;
    }
    const int used = static_cast<int>(pairs.size());
    const std::int64_t room = INT32_MAX - absSum * 65535 - 32768;
    const int bias = room > 0 ? static_cast<int>(static_cast<std::int64_t>(rng() % (room + 1)) - room / 2) : 0;
    const int divisor = static_cast<int>(rng() % 4) * 3 - 1;  // -1, 2, 5, 8
    const bool invert = rng() % 2 == 1;
    const auto back = static_cast<std::int32_t>(static_cast<std::uint32_t>(kSum) * 32768u);
    const auto alpha = RandomLanes(rng, pixels);
    std::vector<std::uint16_t> expected(alpha.size(), 1), actual(alpha.size(), 2);
    plain_.pairedSpan(pairs.data(), used, pixels, back, divisor, bias, invert, alpha.data(), expected.data());
    vector_->pairedSpan(pairs.data(), used, pixels, back, divisor, bias, invert, alpha.data(), actual.data());
    SCOPED_TRACE("round " + std::to_string(round) + " pairs " + std::to_string(used) + " pixels " +
                 std::to_string(pixels) + " bias " + std::to_string(bias));
    ASSERT_EQ(actual, expected);
    // Each lane against its sum worked out here in 64 bits, divided,
    // biased, clamped and inverted; alpha copied.
    for (std::size_t i = 0; i < alpha.size(); ++i) {
      if (i % 4 == 3) {
        ASSERT_EQ(actual[i], alpha[i]) << "lane " << i;
        continue;
      }
      std::int64_t sum = 0;
      for (const zarn::TapPair& q : pairs) {
        const std::int64_t ka = static_cast<std::int16_t>(q.k & 0xFFFF);
        const std::int64_t kb = static_cast<std::int16_t>(static_cast<std::uint32_t>(q.k) >> 16);
        sum += ka * q.a[i] + kb * q.b[i];
      }
      if (divisor > 1) sum /= divisor;
      sum = std::clamp<std::int64_t>(sum + bias, 0, 65535);
      ASSERT_EQ(actual[i], invert ? 65535 - sum : sum) << "lane " << i;
    }
  }
}

// Maps of every kind: turns and scales about random points, the identity
// shifted so that points land on whole numbers, on -1, on the far edges and
// halfway between, and coefficients that are huge, infinite or NaN; rows
// and spans of every length around the lanes.
TEST_P(VectorKernel, WarpOriginsAsThePlainOne) {
  std::mt19937 rng(59);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float special[] = {0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1e30f, -1e30f, nan, inf, -inf, 1e-30f};
  std::uniform_real_distribution<float> unit(-1.5f, 1.5f), shift(-40.0f, 40.0f);
  for (int round = 0; round < 300; ++round) {
    zarn::WarpMap map{};
    map.width = 1 + static_cast<int>(rng() % 40);
    map.height = 1 + static_cast<int>(rng() % 30);
    const int kind = round % 3;
    if (kind == 0) {
      // The identity moved by whole and half steps.
      map.ay = 1.0f;
      map.bx = 1.0f;
      map.x0 = static_cast<float>(static_cast<int>(rng() % 9) - 4) * 0.5f;
      map.y0 = static_cast<float>(static_cast<int>(rng() % 9) - 4) * 0.5f;
    } else {
      float* fields[] = {&map.ax, &map.ay, &map.bx, &map.by, &map.cx, &map.cy, &map.x0, &map.y0};
      for (float* f : fields)
        *f = kind == 2 && rng() % 5 == 0 ? special[rng() % std::size(special)]
             : f < &map.x0               ? unit(rng)
                                         : shift(rng);
      map.cx *= 0.01f;
      map.cy *= 0.01f;
    }
    const int y = static_cast<int>(rng() % (map.height + 2)) - 1;
    const int first = static_cast<int>(rng() % 5);
    const int count = static_cast<int>(rng() % (map.width + 12));
    std::vector<int> expected(2 * static_cast<std::size_t>(count), 7),
        actual(2 * static_cast<std::size_t>(count), 8);
    plain_.warpOrigins(map, y, first, count, expected.data(), expected.data() + count);
    vector_->warpOrigins(map, y, first, count, actual.data(), actual.data() + count);
    SCOPED_TRACE("round " + std::to_string(round) + " row " + std::to_string(y) + " from " +
                 std::to_string(first) + " count " + std::to_string(count));
    ASSERT_EQ(actual, expected);
  }
}

// Runs of splats that walk across the picture a pixel or less at a time
// in any direction (so that each lands on pixels the one before has just
// written), jump, stand on the edges or off the picture, over pixels of
// which some are transparent, on pictures from one pixel wide or high up,
// with colours taken as they are (some transparent) or as opaque.
TEST_P(VectorKernel, SplatsAsThePlainOne) {
  std::mt19937 rng(61);
  for (int round = 0; round < 600; ++round) {
    const int width = 1 + static_cast<int>(rng() % (round < 200 ? 12 : 40));
    const int height = 1 + static_cast<int>(rng() % (round < 200 ? 8 : 30));
    auto start = RandomLanes(rng, width * height);
    for (int i = 0; i < width * height; ++i)
      if (rng() % 3 == 0) start[4 * i + 3] = 0;
    const int count = static_cast<int>(rng() % (round < 200 ? 30 : 300));
    const bool opaque = round % 2 == 1;
    std::vector<int> xs, ys;
    auto anywhere = [&](int n) { return static_cast<int>(rng() % (n + 7)) - 3; };
    int cx = anywhere(width), cy = anywhere(height);
    for (int i = 0; i < count; ++i) {
      if (rng() % 12 == 0) {
        cx = anywhere(width);
        cy = anywhere(height);
      } else if (rng() % 4 == 0) {
        cx += static_cast<int>(rng() % 3) - 1;
        cy += static_cast<int>(rng() % 3) - 1;
      } else {
        cx += static_cast<int>(rng() % 2);
        cy += static_cast<int>(rng() % 3) - 1;
      }
      // The warp's origins for a splat that touches nothing.
      const bool none = rng() % 20 == 0;
      xs.push_back(none ? -1 : cx);
      ys.push_back(none ? -1 : cy);
    }
    auto colours = RandomLanes(rng, count);
    for (int i = 0; i < count; ++i)
      if (rng() % 5 == 0) colours[4 * i + 3] = 0;
    auto expected = start, actual = start;
    plain_.splats(expected.data(), width, height, xs.data(), ys.data(), colours.data(), count, opaque);
    vector_->splats(actual.data(), width, height, xs.data(), ys.data(), colours.data(), count, opaque);
    SCOPED_TRACE("round " + std::to_string(round) + " picture " + std::to_string(width) + " x " +
                 std::to_string(height) + (opaque ? " opaque" : ""));
    ASSERT_EQ(actual, expected);
  }
}

// Opaque colours are splatted with alpha 65535: over a transparent pixel
// the colour comes in whole with that alpha, over a covered one the
// halving does not depend on the colour's own alpha. Worked by hand:
// floor((100 + 301) / 2) = 200, floor((7 + 8) / 2) = 7, floor((9 + 11) / 2) = 10.
TEST(PlainKernel, OpaqueSplatsRaiseTheColoursAlpha) {
  std::vector<std::uint16_t> pixels = {1, 2, 3, 0, 100, 7, 9, 5};  // 2 x 1: transparent, covered
  // Origin (0, 1) covers the first pixel only, (2, 1) the second only.
  const int left[1] = {0}, ys[1] = {1};
  const std::uint16_t colour[4] = {301, 8, 11, 0};
  zarn::kPlainKernels.splats(pixels.data(), 2, 1, left, ys, colour, 1, true);
  EXPECT_EQ(pixels, (std::vector<std::uint16_t>{301, 8, 11, 65535, 100, 7, 9, 5}));
  const int right[1] = {2};
  zarn::kPlainKernels.splats(pixels.data(), 2, 1, right, ys, colour, 1, true);
  EXPECT_EQ(pixels, (std::vector<std::uint16_t>{301, 8, 11, 65535, 200, 7, 10, 65535}));
  std::vector<std::uint16_t> asGiven = {1, 2, 3, 0};
  zarn::kPlainKernels.splats(asGiven.data(), 1, 1, left, ys, colour, 1, false);
  EXPECT_EQ(asGiven, (std::vector<std::uint16_t>{301, 8, 11, 0}));
}

// The splats of whole warps (turns, scales, tilts and a squeeze onto one
// point), row after row with the plain origins, as the warp makes them.
TEST_P(VectorKernel, WarpSplatsAsThePlainOne) {
  std::mt19937 rng(67);
  std::uniform_real_distribution<float> unit(-1.5f, 1.5f), shift(-10.0f, 50.0f);
  for (int round = 0; round < 60; ++round) {
    zarn::WarpMap map{};
    map.width = 1 + static_cast<int>(rng() % 48);
    map.height = 1 + static_cast<int>(rng() % 32);
    if (round % 6 == 0) {
      // Everything onto one pixel: each splat lands on the one before.
      map.x0 = shift(rng);
      map.y0 = shift(rng);
    } else {
      map.ax = unit(rng);
      map.ay = unit(rng);
      map.bx = unit(rng);
      map.by = unit(rng);
      map.cx = unit(rng) * 0.01f;
      map.cy = unit(rng) * 0.01f;
      map.x0 = shift(rng);
      map.y0 = shift(rng);
    }
    auto expected = RandomLanes(rng, map.width * map.height);
    for (int i = 0; i < map.width * map.height; ++i)
      if (rng() % 2 == 0) expected[4 * i + 3] = 0;
    auto actual = expected;
    for (int y = 0; y < map.height; ++y) {
      const auto colours = RandomLanes(rng, map.width);
      std::vector<int> origins(2 * static_cast<std::size_t>(map.width));
      plain_.warpOrigins(map, y, 0, map.width, origins.data(), origins.data() + map.width);
      const bool opaque = rng() % 4 != 0;
      plain_.splats(expected.data(), map.width, map.height, origins.data(), origins.data() + map.width,
                    colours.data(), map.width, opaque);
      vector_->splats(actual.data(), map.width, map.height, origins.data(), origins.data() + map.width,
                      colours.data(), map.width, opaque);
    }
    SCOPED_TRACE("round " + std::to_string(round) + " picture " + std::to_string(map.width) + " x " +
                 std::to_string(map.height));
    ASSERT_EQ(actual, expected);
  }
}

// Weights of a star's range and beyond it (negative, past 1, huge, NaN,
// infinite) over random colours, so that the kept low 16 bits show.
TEST_P(VectorKernel, StarLightAsThePlainOne) {
  std::mt19937 rng(29);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float special[] = {0.0f, 1.0f, -0.25f, 1.5f, 1e9f, -1e9f, 40000.0f, nan, inf, -inf};
  std::uniform_real_distribution<float> weight(0.0f, 1.0f);
  for (int round = 0; round < 100; ++round) {
    std::vector<zarn::StarTap> taps(rng() % 25);
    for (auto& t : taps)
      t = zarn::StarTap{static_cast<int>(rng() % 41) - 20,
                        rng() % 4 == 0 ? special[rng() % std::size(special)] : weight(rng)};
    const auto colour = RandomLanes(rng, 1);
    std::vector<std::uint16_t> expected(taps.size() * 4, 1), actual(taps.size() * 4, 2);
    plain_.starLight(taps.data(), taps.size(), colour.data(), expected.data());
    vector_->starLight(taps.data(), taps.size(), colour.data(), actual.data());
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(actual, expected);
  }
}

// Rows of stars of random taps, in order across each row, centred inside
// the picture, near and over each edge and off it, some on one centre,
// over random pixels and lights, so that the hold at 65535 shows.
TEST_P(VectorKernel, AddStarsAsThePlainOne) {
  std::mt19937 rng(31);
  for (int round = 0; round < 200; ++round) {
    const int width = 1 + static_cast<int>(rng() % 17), height = 1 + static_cast<int>(rng() % 9);
    const int reach = 1 + static_cast<int>(rng() % 6);
    std::vector<zarn::StarTap> taps;
    std::vector<std::size_t> rowStart;
    for (int oy = -reach; oy < reach; ++oy) {
      rowStart.push_back(taps.size());
      for (int ox = -reach; ox < reach; ++ox)
        if (rng() % 3 == 0) taps.push_back(zarn::StarTap{ox, 0.5f});
    }
    rowStart.push_back(taps.size());
    const auto adds = RandomLanes(rng, static_cast<int>(taps.size()));
    const zarn::StarStencil star{taps.data(), rowStart.data(), adds.data(), -reach,
                                 reach - 1,   -reach,          reach - 1};
    std::vector<int> xs(rng() % 6);
    for (int& x : xs) x = static_cast<int>(rng() % (width + 2 * reach + 2)) - reach - 1;
    const int y = static_cast<int>(rng() % (height + 2 * reach + 2)) - reach - 1;
    const auto start = RandomLanes(rng, width * height);
    auto expected = start, actual = start;
    plain_.addStars(expected.data(), width, height, xs.data(), xs.size(), y, star);
    vector_->addStars(actual.data(), width, height, xs.data(), xs.size(), y, star);
    SCOPED_TRACE("round " + std::to_string(round) + " picture " + std::to_string(width) + " x " +
                 std::to_string(height) + " row " + std::to_string(y));
    ASSERT_EQ(actual, expected);
  }
}

// Column sums as a box blur keeps them (sums of `rows` 16-bit values, with
// zero columns beyond the edges) and reciprocals as it makes them, for
// every reach from none to past the row and widths around the lanes.
TEST_P(VectorKernel, BoxMeanRowAsThePlainOne) {
  std::mt19937 rng(37);
  for (int width = 1; width <= 13; ++width)
    for (int reach = 0; reach <= width + 2; ++reach) {
      const int rows = 1 + static_cast<int>(rng() % 5);
      const int pad = std::min(reach, width) + 1;
      std::vector<std::uint32_t> columns((static_cast<std::size_t>(width) + 2 * pad) * 4, 0);
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c)
          columns[4 * (x + pad) + c] = rng() % (static_cast<std::uint32_t>(rows) * 65535 + 1);
      std::vector<double> above(static_cast<std::size_t>(width) + 1, 0.0);
      for (int k = 1; k <= width; ++k) above[k] = (1.0 / rows * (1.0 / k)) * (1.0 + 0x1p-50);
      const auto start = RandomLanes(rng, width);
      auto expected = start, actual = start;
      plain_.boxMeanRow(expected.data(), columns.data() + 4 * pad, width, reach, above.data());
      vector_->boxMeanRow(actual.data(), columns.data() + 4 * pad, width, reach, above.data());
      SCOPED_TRACE("width " + std::to_string(width) + " reach " + std::to_string(reach));
      ASSERT_EQ(actual, expected);
    }
}

// A random picture's whole summed-area table as the ring, and rows of runs
// of random radii (none, inside, cut by either edge, past the picture).
TEST_P(VectorKernel, DepthRowAsThePlainOne) {
  std::mt19937 rng(41);
  for (int round = 0; round < 60; ++round) {
    const int width = 1 + static_cast<int>(rng() % 21), height = 1 + static_cast<int>(rng() % 9);
    const auto source = RandomLanes(rng, width * height);
    std::vector<std::uint32_t> table((static_cast<std::size_t>(height) + 1) * (width + 1) * 4, 0);
    for (int i = 1; i <= height; ++i)
      plain_.prefixRow(&table[(static_cast<std::size_t>(i) * (width + 1) + 1) * 4],
                       &table[(static_cast<std::size_t>(i - 1) * (width + 1) + 1) * 4],
                       &source[static_cast<std::size_t>(i - 1) * width * 4], width);
    std::vector<double> above(static_cast<std::size_t>(width) * height + 1, 0.0);
    for (std::size_t k = 1; k < above.size(); ++k)
      above[k] = (1.0 / static_cast<double>(k)) * (1.0 + 0x1p-50);
    const zarn::SumRing ring{table.data(), height + 1, width, height, above.data()};
    const int most = std::max(width, height);
    std::vector<int> radii(static_cast<std::size_t>(width));
    for (int x = 0; x < width;) {
      const int radius = rng() % 4 == 0 ? 0 : static_cast<int>(rng() % (most + 1));
      for (int end = std::min(width, x + 1 + static_cast<int>(rng() % 9)); x < end; ++x) radii[x] = radius;
    }
    for (int y = 0; y < height; ++y) {
      const auto start = RandomLanes(rng, width);
      auto expected = start, actual = start;
      plain_.depthRow(ring, radii.data(), y, expected.data());
      vector_->depthRow(ring, radii.data(), y, actual.data());
      SCOPED_TRACE("round " + std::to_string(round) + " row " + std::to_string(y));
      ASSERT_EQ(actual, expected);
    }
  }
}

// Depths near radius boundaries, without depth (1e30 and past, NaN), and
// infinite, over every width up to a few vector steps.
TEST_P(VectorKernel, DepthRadiiAsThePlainOne) {
  std::mt19937 rng(43);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float special[] = {1e30f, 2e30f, nan, inf, -inf, 0.0f, -0.0f};
  std::uniform_real_distribution<float> depthOf(-60.0f, 60.0f);
  for (int round = 0; round < 100; ++round) {
    const int width = static_cast<int>(rng() % 27);
    const float range = 0.5f + static_cast<float>(rng() % 100), focus = depthOf(rng);
    const int cap = 1 + static_cast<int>(rng() % 40);
    const float step = 2.0f * static_cast<float>(cap) / range, limit = static_cast<float>(cap) + 0.5f;
    std::vector<float> depth(static_cast<std::size_t>(width));
    for (float& z : depth) {
      const int kind = static_cast<int>(rng() % 6);
      // On a boundary: where the quotient is a whole number.
      z = kind == 0   ? special[rng() % std::size(special)]
          : kind == 1 ? -(focus + static_cast<float>(rng() % (cap + 1)) / step)
                      : depthOf(rng);
    }
    std::vector<int> expectedRadii(depth.size(), -1), actualRadii(depth.size(), -2);
    std::vector<int> expectedUnsettled(depth.size() + 1, -1), actualUnsettled(depth.size() + 1, -1);
    const int expectedCount = plain_.depthRadii(depth.data(), width, range, focus, step, limit,
                                                expectedRadii.data(), expectedUnsettled.data());
    const int actualCount = vector_->depthRadii(depth.data(), width, range, focus, step, limit,
                                                actualRadii.data(), actualUnsettled.data());
    SCOPED_TRACE("round " + std::to_string(round) + " width " + std::to_string(width));
    ASSERT_EQ(actualRadii, expectedRadii);
    ASSERT_EQ(actualCount, expectedCount);
    ASSERT_EQ(actualUnsettled, expectedUnsettled);
  }
}

// One row or two, cells of one pixel and of odd and even widths, sums
// near 2^32 so that wrapping shows.
TEST_P(VectorKernel, CellSumsAsThePlainOne) {
  std::mt19937 rng(47);
  for (int cols = 0; cols <= 5; ++cols)
    for (int cellWidth = 1; cellWidth <= 9; ++cellWidth)
      for (bool two : {false, true}) {
        const auto p = RandomLanes(rng, cols * cellWidth), q = RandomLanes(rng, cols * cellWidth);
        const auto start = RandomSums(rng, cols);
        auto expected = start, actual = start;
        plain_.cellSums(expected.data(), p.data(), two ? q.data() : nullptr, cols, cellWidth);
        vector_->cellSums(actual.data(), p.data(), two ? q.data() : nullptr, cols, cellWidth);
        SCOPED_TRACE("cols " + std::to_string(cols) + " width " + std::to_string(cellWidth) +
                     (two ? " two rows" : ""));
        ASSERT_EQ(actual, expected);
      }
}

// Transparent pixels among opaque ones, a short last cell, and cells wider
// than the run.
TEST_P(VectorKernel, OpaqueSumsAsThePlainOne) {
  std::mt19937 rng(53);
  for (int round = 0; round < 200; ++round) {
    const int pixels = static_cast<int>(rng() % 40);
    const int cellWidth = 1 + static_cast<int>(rng() % (round % 4 == 0 ? 60 : 12));
    auto p = RandomLanes(rng, pixels);
    for (int x = 0; x < pixels; ++x)
      if (rng() % 3 == 0) p[4 * x + 3] = 0;
    const std::size_t cells = static_cast<std::size_t>((pixels + cellWidth - 1) / cellWidth);
    std::vector<std::uint64_t> start(cells * 4);
    for (auto& v : start) v = (static_cast<std::uint64_t>(rng()) << 32) | rng();
    auto expected = start, actual = start;
    plain_.opaqueSums(expected.data(), p.data(), pixels, cellWidth);
    vector_->opaqueSums(actual.data(), p.data(), pixels, cellWidth);
    SCOPED_TRACE("round " + std::to_string(round) + " pixels " + std::to_string(pixels) + " cell " +
                 std::to_string(cellWidth));
    ASSERT_EQ(actual, expected);
  }
}

// Every length up to a few vector steps and two frame widths, from each
// start in a line: the same pixels, and nothing written outside the row.
TEST_P(VectorKernel, ReverseRowAsThePlainOne) {
  std::mt19937 rng(67);
  std::vector<int> lengths;
  for (int n = 0; n <= 40; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {1919, 1920, 3841});
  for (const int pixels : lengths)
    for (int start = 0; start < 4; ++start) {
      const auto frame = RandomLanes(rng, start + pixels + 3);
      auto expected = frame, actual = frame;
      plain_.reverseRow(expected.data() + 4 * start, pixels);
      vector_->reverseRow(actual.data() + 4 * start, pixels);
      SCOPED_TRACE("pixels " + std::to_string(pixels) + " start " + std::to_string(start));
      ASSERT_EQ(actual, expected);
      for (int i = 0; i < pixels; ++i)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(expected[4 * static_cast<std::size_t>(start + i) + c],
                    frame[4 * static_cast<std::size_t>(start + pixels - 1 - i) + c]);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, VectorKernel, testing::Values(SimdLevel::kSse2, SimdLevel::kAvx2), LevelName);

}  // namespace
