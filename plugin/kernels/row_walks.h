// The walks along a row that the versions of a kernel share, each taking
// its own steps: included only by the kernel files, and in an unnamed
// namespace, so that every file builds its own copy with its own flags and
// no copy built for wider lanes can stand in for another.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kernels/kernels.h"

namespace zarn {
namespace {

// Box means along a row: begin(column) for each column summed before pixel
// 0, then step(x, in, out, above) for each pixel in order, `in` the column
// entering (x + reach, or a zero column past the edge), `out` the one
// leaving (x - reach - 1, or a zero column before it), `above` the
// reciprocal for the columns the window takes. The windows inside the row
// share one size, and those cut on one side only grow or shrink by one a
// pixel, so the size is looked up only where the window is cut twice.
template <class Begin, class Step>
void WalkBoxRow(const std::uint32_t* columns, int width, int reach, const double* above, Begin begin,
                Step step) {
  const std::int64_t w = width, r = reach;
  auto column = [&](std::int64_t x) { return columns + 4 * static_cast<std::ptrdiff_t>(x); };
  const std::int64_t first = std::min(r, w);
  for (std::int64_t x = 0; x < first; ++x) begin(column(x));
  // Pixels [lo, hi) have their whole window inside the row.
  const std::int64_t lo = std::min(r + 1, w);
  const std::int64_t hi = std::max(w - r, lo);
  auto cut = [&](std::int64_t x) { return above[std::min(x + r + 1, w) - std::max<std::int64_t>(x - r, 0)]; };
  std::int64_t x = 0;
  if (r >= w) {
    // Every window is cut on both sides.
    for (; x < w; ++x)
      step(x, column(std::min(x + r, w)), column(std::max<std::int64_t>(x - r - 1, -1)), cut(x));
    return;
  }
  // The zero columns reach as far as any window does.
  const std::uint32_t* in = column(r);
  const std::uint32_t* out = column(-r - 1);
  const double whole = above[std::min(2 * r + 1, w)];
  if (lo + r <= w && hi >= r) {
    const double* left = above + r + 1;
    for (; x < lo; ++x, ++left, in += 4, out += 4) step(x, in, out, *left);
    for (; x < hi; ++x, in += 4, out += 4) step(x, in, out, whole);
    const double* right = above + (w - hi + r);
    for (; x < w; ++x, --right, in += 4, out += 4) step(x, in, out, *right);
    return;
  }
  for (; x < lo; ++x, in += 4, out += 4) step(x, in, out, cut(x));
  for (; x < hi; ++x, in += 4, out += 4) step(x, in, out, whole);
  for (; x < w; ++x, in += 4, out += 4) step(x, in, out, cut(x));
}

// One splat of `colour` on the 2 x 2 pixels up and left of (cx, cy) that
// lie in the picture, as the splats kernel says: the canvas's BlendPixel at
// weight 1.0 (which leaves the colour as it is), in the same order, without
// its float round trips. The halved sums are formed in all four 16-bit
// lanes of one word at once, (a & b) + ((a ^ b) >> 1) being
// floor((a + b) / 2), and chosen without a branch, since which pixels are
// covered already is unpredictable.
inline void SplatOnto(std::uint16_t* pixels, int width, int height, int cx, int cy,
                      const std::uint16_t* colour) {
  static_assert(std::endian::native == std::endian::little, "alpha is the word's top lane");
  constexpr std::uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFull;
  constexpr std::uint64_t kAlpha = 0xFFFF000000000000ull;
  std::uint64_t c;
  std::memcpy(&c, colour, sizeof(c));
  const int xs[4] = {cx - 1, cx - 1, cx, cx};
  const int ys[4] = {cy - 1, cy, cy - 1, cy};
  for (int k = 0; k < 4; ++k) {
    if (xs[k] < 0 || xs[k] >= width || ys[k] < 0 || ys[k] >= height) continue;
    std::uint16_t* target =
        pixels + 4 * (static_cast<std::size_t>(ys[k]) * static_cast<std::size_t>(width) + xs[k]);
    std::uint64_t o;
    std::memcpy(&o, target, sizeof(o));
    const std::uint64_t half = ((o & c) + (((o ^ c) >> 1) & kLow15)) | kAlpha;
    const std::uint64_t covered = 0 - static_cast<std::uint64_t>((o & kAlpha) != 0);
    const std::uint64_t result = (half & covered) | (c & ~covered);
    std::memcpy(target, &result, sizeof(result));
  }
}

// The splats kernel's walk: a splat cut by an edge goes to SplatOnto (its
// colour raised to alpha 65535 first where `opaque`), one that touches no
// pixel is skipped, and one wholly inside the picture goes to
// inside(top, stride, colour), `top` being its top-left pixel and `stride`
// the lanes from a pixel to the one below. Every splat is done before the
// next starts, so a pixel sees the splats that cover it in their order.
template <class Inside>
void WalkSplats(std::uint16_t* pixels, int width, int height, const int* xs, const int* ys,
                const std::uint16_t* colours, int count, bool opaque, Inside inside) {
  auto cut = [&](int i) {
    const std::uint16_t* colour = colours + 4 * static_cast<std::size_t>(i);
    if (!opaque) {
      SplatOnto(pixels, width, height, xs[i], ys[i], colour);
      return;
    }
    const std::uint16_t raised[4] = {colour[0], colour[1], colour[2], 65535};
    SplatOnto(pixels, width, height, xs[i], ys[i], raised);
  };
  if (width < 2 || height < 2) {
    // No splat lies wholly inside.
    for (int i = 0; i < count; ++i) cut(i);
    return;
  }
  const std::size_t stride = 4 * static_cast<std::size_t>(width);
  // Origins of splats wholly inside: 1 <= x < width and 1 <= y < height.
  const unsigned insideX = static_cast<unsigned>(width) - 1u, insideY = static_cast<unsigned>(height) - 1u;
  for (int i = 0; i < count; ++i) {
    const int cx = xs[i], cy = ys[i];
    if (static_cast<unsigned>(cx) - 1u < insideX && static_cast<unsigned>(cy) - 1u < insideY) {
      inside(pixels + static_cast<std::size_t>(cy - 1) * stride + 4 * static_cast<std::size_t>(cx - 1),
             stride, colours + 4 * static_cast<std::size_t>(i));
      continue;
    }
    // Origins left of or above the first pixel touch none.
    if (cx >= 0 && cy >= 0) cut(i);
  }
}

// Table row i of a depth blur's ring.
inline const std::uint32_t* RingRow(const SumRing& ring, int i) {
  return ring.rows +
         static_cast<std::size_t>(i % ring.slots) * (static_cast<std::size_t>(ring.width) + 1) * 4;
}

// A depth row run by run of one radius: runEnd(radii, from, width, radius)
// finds where the run that starts before `from` ends; the pixels of a run
// whose window the picture's left or right edge cuts go to
// one(top, bottom, x0, x1, above, pixel) one by one, and the run's pixels
// [from, to) whose windows lie inside go to
// inside(top, bottom, radius, above, from, to, row) together.
template <class RunEnd, class One, class Inside>
void WalkDepthRuns(const SumRing& ring, const int* radii, int y, std::uint16_t* row, RunEnd runEnd, One one,
                   Inside inside) {
  const int width = ring.width;
  for (int x = 0; x < width;) {
    const int radius = radii[x];
    const int end = runEnd(radii, x + 1, width, radius);
    if (radius > 0) {
      const int y0 = std::max(y - radius, 0);
      const int y1 =
          static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + radius + 1, ring.height));
      const std::uint32_t* top = RingRow(ring, y0);
      const std::uint32_t* bottom = RingRow(ring, y1);
      const auto rows = static_cast<std::size_t>(y1 - y0);
      auto edge = [&](int at) {
        const int x0 = std::max(at - radius, 0);
        const int x1 =
            static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(at) + radius + 1, width));
        one(top, bottom, x0, x1, ring.above[rows * static_cast<std::size_t>(x1 - x0)],
            row + 4 * static_cast<std::size_t>(at));
      };
      const int inLo = std::min(std::max(x, radius), end);
      const int inHi = static_cast<int>(std::max<std::int64_t>(
          std::min<std::int64_t>(end, static_cast<std::int64_t>(width) - radius), inLo));
      int at = x;
      for (; at < inLo; ++at) edge(at);
      // Interior pixels exist only where the whole window fits the width.
      if (at < inHi) {
        inside(top, bottom, radius, ring.above[rows * (2 * static_cast<std::size_t>(radius) + 1)], at, inHi,
               row);
        at = inHi;
      }
      for (; at < end; ++at) edge(at);
    }
    x = end;
  }
}

// The spans below are written once over a set of lanes L, which each vector
// file describes with a struct of static functions, one instruction each:
// kLanes; Floats and Ints; Set, Load, Add, Sub, Mul, Min, And, AndNot, Xor;
// the comparisons Less, LessEqual and Equal (false where either side is
// NaN), Select(mask, a, b) and Mask (a bit a lane); Truncate (to int);
// SetInts, LoadInts, StoreInts, EqualMask (a bit a lane), IntsToFloats,
// AsInts (a mask's bits), SubInts and SelectInts.

// Mandelbrot escape counts, kLanes points of one row in lock step: every
// lane takes the same steps as the plain loop, and a lane's count is the
// step at which it stopped. Two groups of lanes go at once, since each step
// of a group waits on its step before. Lanes past `count` repeat the last
// point and are not stored.
template <class L>
void MandelbrotLanes(const float* cx, float cy, int count, int maxIterations, int* counts) {
  constexpr int kLanes = L::kLanes;
  const auto four = L::Set(4.0f), two = L::Set(2.0f), cyv = L::Set(cy);
  const std::int64_t cycled = static_cast<std::int64_t>(maxIterations) + 1;
  // One group's walk; its counts are kept apart, so that the vectors stay
  // in registers.
  struct Group {
    typename L::Floats c, x, y, savedX, savedY;
    int lanes, active;
  };
  const auto begin = [&](int first, std::int64_t* result) {
    Group g;
    g.lanes = count - first < kLanes ? count - first : kLanes;
    if (g.lanes < 0) g.lanes = 0;
    float start[kLanes];
    for (int l = 0; l < kLanes; ++l) start[l] = g.lanes ? cx[first + (l < g.lanes ? l : g.lanes - 1)] : 0.0f;
    g.c = L::Load(start);
    g.x = g.c;
    g.y = cyv;
    g.savedX = g.x;
    g.savedY = g.y;
    for (int l = 0; l < kLanes; ++l) result[l] = 1;
    const auto m = L::Add(L::Mul(g.y, g.y), L::Mul(g.x, g.x));
    g.active = g.lanes ? L::Mask(L::LessEqual(m, four)) : 0;  // NaN: stopped
    return g;
  };
  const auto step = [&](Group& g, std::int64_t i, bool save, std::int64_t* result) {
    const auto t = g.x;
    g.x = L::Add(L::Sub(L::Mul(g.x, g.x), L::Mul(g.y, g.y)), g.c);
    g.y = L::Add(L::Mul(L::Mul(t, g.y), two), cyv);
    const auto m = L::Add(L::Mul(g.y, g.y), L::Mul(g.x, g.x));
    const auto inside = L::LessEqual(m, four);
    const int still = L::Mask(inside) & g.active;
    const int cycle = L::Mask(L::And(L::And(L::Equal(g.x, g.savedX), L::Equal(g.y, g.savedY)), inside)) & still;
    if (still != g.active || cycle) {
      for (int l = 0; l < kLanes; ++l) {
        if ((cycle >> l) & 1) result[l] = cycled;
        else if (((g.active & ~still) >> l) & 1) result[l] = i;
      }
      g.active = still & ~cycle;
    }
    if (save) {
      g.savedX = g.x;
      g.savedY = g.y;
    }
  };
  const auto finish = [&](const Group& g, int first, std::int64_t i, const std::int64_t* result) {
    for (int l = 0; l < g.lanes; ++l) {
      const std::int64_t n = ((g.active >> l) & 1) ? i : result[l];
      counts[first + l] = n < INT32_MAX ? static_cast<int>(n) : INT32_MAX;
    }
  };
  for (int j = 0; j < count; j += 2 * kLanes) {
    std::int64_t resultA[kLanes], resultB[kLanes];
    Group a = begin(j, resultA), b = begin(j + kLanes, resultB);
    std::int64_t i = 1, nextSave = 2;
    while (i <= maxIterations && (a.active | b.active)) {
      ++i;
      const bool save = i == nextSave;
      if (a.active) step(a, i, save, resultA);
      if (b.active) step(b, i, save, resultB);
      if (save) nextSave *= 2;
    }
    finish(a, j, i, resultA);
    finish(b, j + kLanes, i, resultB);
  }
}

// Depth-of-field radii, kLanes depths a pass; the last few through a padded
// group whose extra lanes are not stored.
template <class L>
int DepthRadiiLanes(const float* depth, int width, float range, float focus, float step, float limit,
                    int* radii, int* unsettled) {
  constexpr int kLanes = L::kLanes;
  const auto background = L::Set(1e30f), rangeF = L::Set(range), sign = L::Set(-0.0f), focusF = L::Set(focus),
             stepF = L::Set(step), limitF = L::Set(limit), margin = L::Set(0x1p-8f);
  int unsettledCount = 0;
  auto group = [&](typename L::Floats z, int x, int lanes) {
    z = L::Select(L::Less(z, background), z, rangeF);  // NaN: no depth
    const auto a = L::AndNot(sign, L::Sub(L::Xor(z, sign), focusF));
    const auto q = L::Min(L::Mul(a, stepF), limitF);
    const auto k = L::Truncate(L::Add(q, margin));
    int got[kLanes];
    L::StoreInts(got, k);
    for (int l = 0; l < lanes; ++l) radii[x + l] = got[l];
    auto differ =
        ~static_cast<unsigned>(L::EqualMask(k, L::Truncate(L::Sub(q, margin)))) & ((1u << lanes) - 1);
    for (; differ != 0; differ &= differ - 1) unsettled[unsettledCount++] = x + std::countr_zero(differ);
  };
  int x = 0;
  for (; x + kLanes <= width; x += kLanes) group(L::Load(depth + x), x, kLanes);
  if (x < width) {
    float rest[kLanes] = {};
    for (int l = 0; x + l < width; ++l) rest[l] = depth[x + l];
    group(L::Load(rest), x, width - x);
  }
  return unsettledCount;
}

// A four-corner warp's splat origins, kLanes source pixels a pass: X and Y
// by the plain version's operations in its order; a ceiling v in [0, n]
// is one where -1 < v <= n (NaN fails both), and there the truncation
// plus one where it falls short of v.
template <class L>
void WarpOriginsLanes(const WarpMap& m, int yi, int first, int count, int* xs, int* ys) {
  constexpr int kLanes = L::kLanes;
  const auto y = L::Set(static_cast<float>(yi)), ax = L::Set(m.ax), ay = L::Set(m.ay), bx = L::Set(m.bx),
             by = L::Set(m.by), cx = L::Set(m.cx), cy = L::Set(m.cy), x0 = L::Set(m.x0), y0 = L::Set(m.y0);
  const auto below = L::Set(-1.0f), right = L::Set(static_cast<float>(m.width)),
             bottom = L::Set(static_cast<float>(m.height));
  const auto none = L::SetInts(-1);
  auto ceiling = [&](typename L::Floats v) {
    const auto t = L::Truncate(v);
    return L::SubInts(t, L::AsInts(L::Less(L::IntsToFloats(t), v)));
  };
  // Whole numbers up to 2^24 are exact floats, and so are their sums.
  float columns[kLanes];
  for (int l = 0; l < kLanes; ++l) columns[l] = static_cast<float>(first + l);
  auto x = L::Load(columns);
  const auto step = L::Set(static_cast<float>(kLanes));
  for (int i = 0; i < count; i += kLanes, x = L::Add(x, step)) {
    const auto yx = L::Mul(y, x);
    const auto X = L::Add(L::Add(L::Add(L::Mul(yx, cx), L::Mul(x, bx)), L::Mul(y, ax)), x0);
    const auto Y = L::Add(L::Add(L::Add(L::Mul(yx, cy), L::Mul(y, ay)), L::Mul(x, by)), y0);
    const auto touches = L::AsInts(L::And(L::And(L::Less(below, X), L::LessEqual(X, right)),
                                          L::And(L::Less(below, Y), L::LessEqual(Y, bottom))));
    const auto ox = L::SelectInts(touches, ceiling(X), none), oy = L::SelectInts(touches, ceiling(Y), none);
    if (count - i >= kLanes) {
      L::StoreInts(xs + i, ox);
      L::StoreInts(ys + i, oy);
      continue;
    }
    int lastX[kLanes], lastY[kLanes];
    L::StoreInts(lastX, ox);
    L::StoreInts(lastY, oy);
    for (int l = 0; l < count - i; ++l) {
      xs[i + l] = lastX[l];
      ys[i + l] = lastY[l];
    }
  }
}

// The end of the run of `radius` that starts before `end`, kLanes radii a
// step: the first that differs ends it.
template <class L>
int RunEndLanes(const int* radii, int end, int width, int radius) {
  const auto same = L::SetInts(radius);
  constexpr int kAll = (1 << L::kLanes) - 1;
  for (; end + L::kLanes <= width; end += L::kLanes) {
    const int match = L::EqualMask(L::LoadInts(radii + end), same);
    if (match != kAll) return end + std::countr_one(static_cast<unsigned>(match));
  }
  while (end < width && radii[end] == radius) ++end;
  return end;
}

}  // namespace
}  // namespace zarn
