/*
 * Scalar kernels for the canvas effects, gathered into kPlainKernels, and the run-time choice of
 * which kernel table the effects use. Pixel rows are four 16-bit lanes a pixel (r, g, b, a), and
 * sums are kept in 32- or 64-bit lanes beside them. WarpOrigins turns source pixels into splat
 * origins that Splats then paints. ColumnSlide and PrefixRow build column and summed-area sums
 * that BoxRow, BoxMeanRow and DepthRow read back. SimdKernels picks the plain, SSE2 or AVX2 table
 * once and keeps it.
 */
#include "kernels/kernels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "canvas/arith.h"
#include "kernels/row_walks.h"
#include "platform/cpu.h"

namespace zarn {
namespace {

// Brent's cycle search: an orbit that comes back to a state it has been in
// repeats for ever and never escapes, so it is answered at once with the
// count it would reach. The saved state is renewed at each power of two.
int EscapeCount(float cx, float cy, int maxIterations) {
  float x = cx;
  float y = cy;
  // m is |c|^2, and i starts at 1, so a point already outside the radius-2 circle answers 1.
  float m = y * y + x * x;
  std::int64_t i = 1;
  float savedX = x;
  float savedY = y;
  std::int64_t nextSave = 2;
  // A point that never escapes ends with i = maxIterations + 1; with maxIterations 100 and c = 0,
  // z equals the saved 0 after one step, so the answer is 101 at once.
  while (i <= maxIterations && m <= 4.0f) {
    const float t = x;
    x = (x * x - y * y) + cx;
    y = (t * y) * 2.0f + cy;
    m = y * y + x * x;
    ++i;
    // The m <= 4 test keeps a repeated state that has already escaped from being counted as
    // bounded.
    if (x == savedX && y == savedY && m <= 4.0f) {
      i = static_cast<std::int64_t>(maxIterations) + 1;
      break;
    }
    // Saves happen at i = 2, 4, 8, ..., so a cycle of any length L is caught once the gap between
    // saves exceeds L.
    if (i == nextSave) {
      savedX = x;
      savedY = y;
      nextSave *= 2;
    }
  }
  // i is 64-bit, so maxIterations = INT32_MAX plus one cannot overflow before this clamp.
  return i < INT32_MAX ? static_cast<int>(i) : INT32_MAX;
}

void MandelbrotSpan(const float* cx, float cy, int count, int maxIterations, int* counts) {
  for (int j = 0; j < count; ++j) counts[j] = EscapeCount(cx[j], cy, maxIterations);
}

void ColumnSlide(std::uint32_t* columns, const std::uint16_t* in, const std::uint16_t* out, int width) {
  const std::size_t n = width > 0 ? static_cast<std::size_t>(width) * 4 : 0;
  // Either row may be null, so one call can add an entering row, drop a leaving one, or do both.
  if (in)
    for (std::size_t i = 0; i < n; ++i) columns[i] += in[i];
  if (out)
    for (std::size_t i = 0; i < n; ++i) columns[i] -= out[i];
}

void PrefixRow(std::uint32_t* out, const std::uint32_t* above, const std::uint16_t* source, int width) {
  std::uint32_t run[4] = {0, 0, 0, 0};
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 4; ++c) {
      const std::size_t i = static_cast<std::size_t>(x) * 4 + c;
      run[c] += source[i];
      out[i] = above[i] + run[c];
    }
}

void BoxRow(std::uint32_t* sums, const std::uint32_t* columns, int width, int reach, std::uint32_t weight) {
  std::uint32_t run[4] = {0, 0, 0, 0};
  // The running sum is primed with columns [0, reach). For reach 2, x = 0 adds column 2 to give
  // columns 0..2, and x = 3 adds column 5 and drops column 0 to give columns 1..5.
  for (int x = 0; x < reach && x < width; ++x)
    for (int c = 0; c < 4; ++c) run[c] += columns[4 * static_cast<std::size_t>(x) + c];
  for (int x = 0; x < width; ++x) {
    const std::int64_t in = static_cast<std::int64_t>(x) + reach, out = static_cast<std::int64_t>(x) - reach - 1;
    for (int c = 0; c < 4; ++c) {
      if (in < width) run[c] += columns[4 * static_cast<std::size_t>(in) + c];
      if (out >= 0) run[c] -= columns[4 * static_cast<std::size_t>(out) + c];
      // The weight scales the unnormalised sum, and the uint32 arithmetic wraps.
      sums[4 * static_cast<std::size_t>(x) + c] = weight * run[c];
    }
  }
}

void TapRow(std::uint32_t* sums, const std::uint16_t* source, int pixels, std::uint32_t weight) {
  const std::size_t n = pixels > 0 ? static_cast<std::size_t>(pixels) * 4 : 0;
  for (std::size_t i = 0; i < n; ++i) sums[i] += weight * source[i];
}

void FinishRow(const std::int32_t* sums, int width, int divisor, int bias, bool invert,
               const std::uint16_t* alpha, std::uint16_t* out) {
  for (std::size_t i = 0; i < (width > 0 ? static_cast<std::size_t>(width) * 4 : 0); ++i) {
    // Every fourth lane is alpha and is copied, not computed.
    if (i % 4 == 3) {
      out[i] = alpha[i];
      continue;
    }
    std::int64_t v = sums[i];
    // The sum is divided with truncation toward zero, then the bias is added, then it is clamped.
    // Sum 300000 with divisor 4 gives 75000, which clamps to 65535 and inverts to 0.
    if (divisor > 1) v /= divisor;
    v += bias;
    v = v < 0 ? 0 : v > 65535 ? 65535 : v;
    out[i] = static_cast<std::uint16_t>(invert ? 65535 - v : v);
  }
}

// The true sums, which the vector versions' wrapped ones equal.
void PairedSpan(const TapPair* pairs, int count, int pixels, std::int32_t, int divisor, int bias, bool invert,
                const std::uint16_t* alpha, std::uint16_t* out) {
  for (int x = 0; x < pixels; ++x) {
    std::int32_t sums[4] = {0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) {
      std::int64_t sum = 0;
      for (int p = 0; p < count; ++p) {
        // k packs two signed 16-bit weights, the low half for a and the high half for b; k =
        // 0x0002FFFF gives ka = -1 and kb = 2.
        const std::int64_t ka = static_cast<std::int16_t>(pairs[p].k & 0xFFFF);
        const std::int64_t kb = static_cast<std::int16_t>(static_cast<std::uint32_t>(pairs[p].k) >> 16);
        const std::size_t i = static_cast<std::size_t>(x) * 4 + c;
        sum += ka * pairs[p].a[i] + kb * pairs[p].b[i];
      }
      // Sums are formed in 64 bits and narrowed to int32, and the unnamed int32 parameter is not
      // used.
      sums[c] = static_cast<std::int32_t>(sum);
    }
    FinishRow(sums, 1, divisor, bias, invert, alpha + 4 * x, out + 4 * x);
  }
}

void StarLight(const StarTap* taps, std::size_t count, const std::uint16_t* colour, std::uint16_t* adds) {
  for (std::size_t i = 0; i < count; ++i)
    for (int c = 0; c < 4; ++c)
      adds[4 * i + c] = static_cast<std::uint16_t>(TruncToInt32(static_cast<float>(colour[c]) * taps[i].w));
}

void AddStar(std::uint16_t* pixels, int width, int height, int x, int y, const StarStencil& star) {
  for (int oy = star.oy0; oy <= star.oy1; ++oy) {
    const std::int64_t py = static_cast<std::int64_t>(y) + oy;
    if (py < 0 || py >= height) continue;
    // rowStart brackets each stencil row's taps, and taps that fall off the picture are skipped.
    for (std::size_t i = star.rowStart[oy - star.oy0]; i < star.rowStart[oy - star.oy0 + 1]; ++i) {
      const std::int64_t px = static_cast<std::int64_t>(x) + star.taps[i].ox;
      if (px < 0 || px >= width) continue;
      std::uint16_t* p = pixels + 4 * (py * width + px);
      for (int c = 0; c < 4; ++c) {
        const int sum = static_cast<int>(star.adds[4 * i + c]) + p[c];
        // Adds saturate at 65535 rather than wrapping.
        p[c] = static_cast<std::uint16_t>(sum >= 65535 ? 65535 : sum);
      }
    }
  }
}

// A ceiling whose 2 x 2 splat can touch a column (row) of an n-wide picture
// lies in [0, n]; anything else, NaN included, touches nothing.
bool SplatOrigin(float v, int n, int& out) {
  const double c = std::ceil(static_cast<double>(v));
  // ceil(-0.5) is -0.0, which passes, while -1.2 gives -1 and n + 0.3 gives n + 1, and both are
  // refused.
  if (!(c >= 0.0 && c <= static_cast<double>(n))) return false;
  out = static_cast<int>(c);
  return true;
}

void WarpOrigins(const WarpMap& m, int yi, int first, int count, int* xs, int* ys) {
  // Whole numbers up to 65535 are exact floats: x equals first + i.
  const float y = static_cast<float>(yi);
  for (int i = 0; i < count; ++i) {
    const float x = static_cast<float>(first + i);
    // The position is bilinear in x and y, with the x*y term scaled by cx and cy, so source (0, 0)
    // lands at (x0, y0).
    const float X = (y * x) * m.cx + x * m.bx + y * m.ax + m.x0;
    const float Y = (y * x) * m.cy + y * m.ay + x * m.by + m.y0;
    int ox = 0, oy = 0;
    const bool touches = SplatOrigin(X, m.width, ox) && SplatOrigin(Y, m.height, oy);
    // Both coordinates are -1 whenever either axis misses the picture.
    xs[i] = touches ? ox : -1;
    ys[i] = touches ? oy : -1;
  }
}

void Splats(std::uint16_t* pixels, int width, int height, const int* xs, const int* ys,
            const std::uint16_t* colours, int count, bool opaque) {
  for (int i = 0; i < count; ++i) {
    std::uint16_t colour[4];
    std::memcpy(colour, colours + 4 * static_cast<std::size_t>(i), sizeof(colour));
    // Alpha is forced on a local copy, so the caller's colours stay untouched.
    if (opaque) colour[3] = 65535;
    SplatOnto(pixels, width, height, xs[i], ys[i], colour);
  }
}

// Star by star.
void AddStars(std::uint16_t* pixels, int width, int height, const int* xs, std::size_t count, int y,
              const StarStencil& star) {
  for (std::size_t k = 0; k < count; ++k) AddStar(pixels, width, height, xs[k], y, star);
}

void BoxMeanRow(std::uint16_t* out, const std::uint32_t* columns, int width, int reach, const double* above) {
  double sum[3] = {0, 0, 0};
  // The first callback adds a column into the running sums, and the second adds the entering
  // column less the leaving one and writes the truncated mean using the reciprocal it is given.
  WalkBoxRow(
      columns, width, reach, above,
      [&](const std::uint32_t* column) {
        for (int c = 0; c < 3; ++c) sum[c] += column[c];
      },
      [&](std::int64_t x, const std::uint32_t* in, const std::uint32_t* leaving, double reciprocal) {
        for (int c = 0; c < 3; ++c) {
          // Column sums are below 2^31: their difference is an exact int32.
          sum[c] += static_cast<std::int32_t>(in[c] - leaving[c]);
          out[4 * x + c] = static_cast<std::uint16_t>(static_cast<std::int32_t>(sum[c] * reciprocal));
        }
      });
}

// Pixel by pixel: a window inside the picture is one whose cut leaves it whole.
void DepthRow(const SumRing& ring, const int* radii, int y, std::uint16_t* row) {
  for (int x = 0; x < ring.width; ++x) {
    const int radius = radii[x];
    // A radius of zero or less leaves the pixel as it is in row.
    if (radius <= 0) continue;
    const int y0 = y - radius > 0 ? y - radius : 0;
    // The window is clipped to the picture, with its far edges computed in 64 bits; for width 10,
    // x = 8 and radius 3 it spans columns 5 to 10, which is 5 columns.
    const std::int64_t below = static_cast<std::int64_t>(y) + radius + 1;
    const int y1 = static_cast<int>(below < ring.height ? below : ring.height);
    const int x0 = x - radius > 0 ? x - radius : 0;
    const std::int64_t right = static_cast<std::int64_t>(x) + radius + 1;
    const int x1 = static_cast<int>(right < ring.width ? right : ring.width);
    const std::uint32_t* top = RingRow(ring, y0);
    const std::uint32_t* bottom = RingRow(ring, y1);
    // The reciprocal is looked up by the clipped window's pixel count.
    const double reciprocal =
        ring.above[static_cast<std::size_t>(y1 - y0) * static_cast<std::size_t>(x1 - x0)];
    for (int c = 0; c < 3; ++c) {
      // The four-corner difference is taken in uint32, and wrapping in the corners cancels out.
      const std::uint32_t sum = bottom[4 * x1 + c] - bottom[4 * x0 + c] - top[4 * x1 + c] + top[4 * x0 + c];
      row[4 * x + c] = static_cast<std::uint16_t>(
          static_cast<std::int32_t>(static_cast<double>(static_cast<std::int32_t>(sum)) * reciprocal));
    }
  }
}

int DepthRadii(const float* depth, int width, float range, float focus, float step, float limit, int* radii,
               int* unsettled) {
  int unsettledCount = 0;
  for (int x = 0; x < width; ++x) {
    // A depth of 1e30 or more, or NaN, stands for range.
    const float z = depth[x] < 1e30f ? depth[x] : range;
    const float a = std::fabs(-z - focus);
    const float q = a * step < limit ? a * step : limit;
    radii[x] = static_cast<int>(q + 0x1p-8f);
    // A q near a whole number is listed as unsettled: q = 2.999 gives radius 3 but truncates q -
    // 2^-8 to 2.
    if (static_cast<int>(q - 0x1p-8f) != radii[x]) unsettled[unsettledCount++] = x;
  }
  return unsettledCount;
}

void CellSums(std::uint32_t* sums, const std::uint16_t* p, const std::uint16_t* q, int cols, int cellWidth) {
  const std::size_t n = cellWidth > 0 ? static_cast<std::size_t>(cellWidth) * 4 : 0;
  for (const std::uint16_t* row : {p, q}) {
    // A null row is skipped, and each cell adds its cellWidth pixels into four lane sums.
    if (!row) continue;
    for (int col = 0; col < cols; ++col)
      for (std::size_t i = 0; i < n; ++i) sums[4 * col + i % 4] += row[n * static_cast<std::size_t>(col) + i];
  }
}

void OpaqueSums(std::uint64_t* sums, const std::uint16_t* p, int pixels, int cellWidth) {
  for (int x = 0; x < pixels; ++x) {
    const std::uint16_t* pixel = p + 4 * static_cast<std::size_t>(x);
    // Pixels with zero alpha are skipped, and lane 3 of a cell counts the pixels that were added.
    if (pixel[3] == 0) continue;
    std::uint64_t* cell = sums + 4 * static_cast<std::size_t>(x / cellWidth);
    for (int c = 0; c < 3; ++c) cell[c] += pixel[c];
    ++cell[3];
  }
}

void ReverseRow(std::uint16_t* row, int pixels) {
  // The ends swap toward the middle, so zero or one pixel does nothing.
  for (std::size_t i = 0, j = pixels > 0 ? static_cast<std::size_t>(pixels) - 1 : 0; i < j; ++i, --j)
    for (int c = 0; c < 4; ++c) std::swap(row[4 * i + c], row[4 * j + c]);
}

// ZARN_SIMD=plain|sse2|avx2 picks a level for tests and comparisons; an
// unknown or unavailable one leaves the best.
const Kernels& Choose() {
  // The variable is read only when SimdKernels first initialises, so later changes have no effect.
  const char* wanted = std::getenv("ZARN_SIMD");
  if (wanted && std::strcmp(wanted, "plain") == 0) return kPlainKernels;
  if (wanted && std::strcmp(wanted, "sse2") == 0 && KernelsFor(SimdLevel::kSse2))
    return *KernelsFor(SimdLevel::kSse2);
  if (const Kernels* avx2 = KernelsFor(SimdLevel::kAvx2)) return *avx2;
  if (const Kernels* sse2 = KernelsFor(SimdLevel::kSse2)) return *sse2;
  return kPlainKernels;
}

}  // namespace

// Aggregate initialisation is positional, so this order must match the member order of Kernels.
const Kernels kPlainKernels = {MandelbrotSpan, ColumnSlide, PrefixRow, BoxRow,     TapRow,   FinishRow,
                               PairedSpan,     BoxMeanRow,  DepthRow,  DepthRadii, CellSums, OpaqueSums,
                               WarpOrigins,    Splats,      StarLight, AddStars,   ReverseRow};

const Kernels* KernelsFor(SimdLevel level) {
  switch (level) {
    case SimdLevel::kPlain:
      return &kPlainKernels;
    case SimdLevel::kSse2:
      // Every build is x86 with SSE2: x86-64, and i686 built with -msse2.
      return &kSse2Kernels;
    case SimdLevel::kAvx2:
#if ZARN_AVX2
      // AVX2 is offered only when built with ZARN_AVX2 and the CPU reports it.
      return platform::HasAvx2() ? &kAvx2Kernels : nullptr;
#else
      return nullptr;
#endif
  }
  // This is reached only for a value outside the enum.
  return nullptr;
}

const Kernels& SimdKernels() {
  // The function-local static runs Choose once, and C++11 makes that initialisation thread-safe.
  static const Kernels& chosen = Choose();
  return chosen;
}

}  // namespace zarn
