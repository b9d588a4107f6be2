#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/canvas.h"
#include "effects/window_means.h"
#include "kernels/kernels.h"
#include "platform/cpu.h"
#include "platform/memory.h"

namespace {

using zarn::window::Divider;
using zarn::window::FreeDeleter;
using zarn::window::Lanes;
using zarn::window::PutMean;
using zarn::window::ReachOf;
using zarn::window::SourceSums;

// DepthBlur's radius for a distance a = |-z - focus|: the literal
// min(trunc(a * scale / range), maxRadius), cut to `cap` (a window past the
// canvas gives the same mean), without a division a pixel. thresholds_[k]
// is the least a whose literal quotient reaches k, found once by bisection
// over the doubles (the quotient never falls as a grows); a multiplication
// by scale / range lands within a step of the answer and the thresholds
// settle it.
class DepthRadius {
 public:
  DepthRadius(double scale, double range, int cap) : scale_(scale), range_(range), cap_(cap) {
    thresholds_ =
        static_cast<double*>(platform::Allocate((static_cast<std::size_t>(cap) + 1) * sizeof(double)));
    if (!thresholds_) return;
    thresholds_[0] = 0.0;
    const std::uint64_t infinite = 0x7FF0000000000000ULL;
    std::uint64_t lo = 0;  // the quotient at lo is below k, at hi it is not
    for (int k = 1; k <= cap; ++k) {
      std::uint64_t hi = infinite;
      while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (Quotient(Double(mid)) >= k) hi = mid;
        else lo = mid;
      }
      thresholds_[k] = Double(hi);
    }
    step_ = scale / range;
  }
  ~DepthRadius() { std::free(thresholds_); }
  DepthRadius(const DepthRadius&) = delete;
  DepthRadius& operator=(const DepthRadius&) = delete;

  bool Ready() const { return thresholds_ != nullptr; }

  int operator()(double a) const {
    const double t = a * step_;
    int r = t < cap_ ? static_cast<int>(t) : cap_;
    while (r < cap_ && a >= thresholds_[r + 1]) ++r;
    while (r > 0 && a < thresholds_[r]) --r;
    return r;
  }

  // The literal radius, for when the table could not be had.
  int Literal(double a) const {
    const double d = Quotient(a);
    return d <= cap_ ? static_cast<int>(d) : cap_;
  }

 private:
  double Quotient(double a) const { return a * scale_ / range_; }
  static double Double(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    return d;
  }

  double scale_, range_;
  int cap_;
  double step_ = 0.0;
  double* thresholds_ = nullptr;
};

// DepthBlur's windows in 32-bit sums: a summed-area table kept modulo 2^32,
// whose four-corner difference is a window's exact sum whenever that sum is
// below 2^32 (here below 2^31, so that it converts as a signed lane). Only
// the table rows a window of the largest radius reaches are kept, in a ring
// that is filled as the walk down the picture first needs them.
class RingSums {
 public:
  // Every lane: r, g, b and a (summed and dropped).
  struct alignas(16) Entry {
    std::uint32_t v[4];
  };

  RingSums(const BMM_Color_64* source, int width, int height, int cap) : source_(source), width_(width) {
    const std::int64_t side = 2 * static_cast<std::int64_t>(cap) + 1;
    const std::int64_t rows = std::min<std::int64_t>(side, height);
    const std::int64_t cols = std::min<std::int64_t>(side, width);
    if (rows * cols * 65535 >= (std::int64_t{1} << 31)) return;
    slots_ = static_cast<int>(std::min<std::int64_t>(side + 1, static_cast<std::int64_t>(height) + 1));
    const std::size_t n = static_cast<std::size_t>(slots_) * (static_cast<std::size_t>(width) + 1);
    if (n > SIZE_MAX / sizeof(Entry) - 1) return;
    // Entries on 16-byte boundaries, so that SSE2 arithmetic reads them in
    // place (the 32-bit allocator promises 8).
    block_ = platform::Allocate((n + 1) * sizeof(Entry));
    void* start = block_;
    std::size_t space = (n + 1) * sizeof(Entry);
    table_ =
        block_ ? static_cast<Entry*>(std::align(alignof(Entry), n * sizeof(Entry), start, space)) : nullptr;
    above_ = static_cast<double*>(
        platform::Allocate((static_cast<std::size_t>(rows * cols) + 1) * sizeof(double)));
    if (!table_ || !above_) return;
    for (std::int64_t k = 1; k <= rows * cols; ++k)
      above_[k] = (1.0 / static_cast<double>(k)) * (1.0 + 0x1p-50);
    std::memset(Row(0), 0, (static_cast<std::size_t>(width) + 1) * sizeof(Entry));
    ready_ = true;
  }
  ~RingSums() {
    std::free(block_);
    std::free(above_);
  }
  RingSums(const RingSums&) = delete;
  RingSums& operator=(const RingSums&) = delete;

  bool Ready() const { return ready_; }

  // Table row i (sums over source rows < i); rows i - slots + 1 ... i are kept.
  const Entry* Row(int i) const { return table_ + static_cast<std::size_t>(i % slots_) * (width_ + 1); }
  Entry* Row(int i) { return table_ + static_cast<std::size_t>(i % slots_) * (width_ + 1); }

  // Makes table rows up to `row` available.
  void Ensure(int row) {
    for (; built_ < row; ++built_) {
      const BMM_Color_64* src = source_ + static_cast<std::size_t>(built_) * width_;
      const Entry* above = Row(built_);
      Entry* out = Row(built_ + 1);
      out[0] = Entry{{0, 0, 0, 0}};
      zarn::SimdKernels().prefixRow(reinterpret_cast<std::uint32_t*>(out + 1),
                                    reinterpret_cast<const std::uint32_t*>(above + 1), Lanes(src), width_);
    }
  }

  // Writes the means of the windows of a run of pixels [xa, xb) of row
  // `row` that share one radius, whose table rows are [top, bottom), `rows`
  // high. Inside the picture every window has the same size.
  void PutRun(const Entry* top, const Entry* bottom, int rows, int radius, int xa, int xb,
              BMM_Color_64* row) const {
    // Windows of the pixels [inLo, inHi) lie wholly inside the picture.
    const int inLo = std::min(std::max(xa, radius), xb);
    const int inHi = static_cast<int>(
        std::max<std::int64_t>(std::min<std::int64_t>(xb, static_cast<std::int64_t>(width_) - radius), inLo));
    int x = xa;
    for (; x < inLo; ++x) PutEdge(top, bottom, rows, radius, x, row);
    // Interior pixels exist only where the whole window fits the width.
    const double above =
        x < inHi ? above_[static_cast<std::size_t>(rows) * (2 * static_cast<std::size_t>(radius) + 1)] : 0.0;
#if defined(__SSE2__)
    if (inHi - x >= 2) {
      // Two pixels a pass; an odd last pixel is done again with the one
      // before it, which gives that one the same value.
      const __m128d up = _mm_set1_pd(above);
      const __m128i zero = _mm_setzero_si128();
      const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
      auto pair = [&](int at) {
        auto entry = [](const Entry* e) { return _mm_load_si128(reinterpret_cast<const __m128i*>(e)); };
        const Entry* b0 = bottom + at - radius;
        const Entry* b1 = bottom + at + radius + 1;
        const Entry* t0 = top + at - radius;
        const Entry* t1 = top + at + radius + 1;
        const __m128i s0 =
            _mm_add_epi32(_mm_sub_epi32(entry(b1), entry(b0)), _mm_sub_epi32(entry(t0), entry(t1)));
        const __m128i s1 = _mm_add_epi32(_mm_sub_epi32(entry(b1 + 1), entry(b0 + 1)),
                                         _mm_sub_epi32(entry(t0 + 1), entry(t1 + 1)));
        // r, g of each pixel and the two b's: three conversions, no alpha.
        auto mean = [&](__m128i v) { return _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(v), up)); };
        const __m128i rg = _mm_unpacklo_epi64(mean(s0), mean(s1));  // r0 g0 r1 g1
        const __m128i b = mean(_mm_unpackhi_epi32(s0, s1));         // b0 b1
        // Means are 0 ... 65535: their low words, as r0 g0 0 0 r1 g1 0 0,
        // then b0 and b1 into words 2 and 6, then the pixels' own alphas.
        const __m128i words = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rg, 0x58), 0x58);
        const __m128i blues = _mm_slli_epi64(_mm_unpacklo_epi32(b, zero), 32);
        auto* p = reinterpret_cast<__m128i*>(row + at);
        _mm_storeu_si128(p,
                         _mm_or_si128(_mm_or_si128(words, blues), _mm_and_si128(alpha, _mm_loadu_si128(p))));
      };
      for (; x + 2 <= inHi; x += 2) pair(x);
      if (x < inHi) pair(inHi - 2);
      x = inHi;
    }
#endif
    for (; x < inHi; ++x) Put(top, bottom, x - radius, x + radius + 1, above, row[x]);
    for (; x < xb; ++x) PutEdge(top, bottom, rows, radius, x, row);
  }

#if ZARN_AVX2
  // A row's pixels run by run of one radius, as DepthBlurNarrow's loop and
  // PutRun do them, in one function so that nothing is called a run: runs
  // found eight radii a step, interiors four pixels a step.
  ZARN_AVX2_FUNCTION void PutRowAvx2(const int* radii, int y, int height, BMM_Color_64* row) const {
    const int width = width_;
    for (int x = 0; x < width;) {
      const int radius = radii[x];
      int end = x + 1;
      const __m256i same = _mm256_set1_epi32(radius);
      for (;; end += 8) {
        if (end + 8 > width) {
          while (end < width && radii[end] == radius) ++end;
          break;
        }
        const int match = _mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(radii + end)), same)));
        if (match != 0xFF) {
          end += std::countr_one(static_cast<unsigned>(match));
          break;
        }
      }
      if (radius > 0) {
        const int y0 = std::max(y - radius, 0);
        const int y1 =
            static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + radius + 1, height));
        const Entry* top = Row(y0);
        const Entry* bottom = Row(y1);
        const int rows = y1 - y0;
        // Windows of the pixels [inLo, inHi) lie wholly inside the picture.
        const int inLo = std::min(std::max(x, radius), end);
        const int inHi = static_cast<int>(std::max<std::int64_t>(
            std::min<std::int64_t>(end, static_cast<std::int64_t>(width) - radius), inLo));
        int at = x;
        for (; at < inLo; ++at) PutEdge(top, bottom, rows, radius, at, row);
        if (at < inHi) {
          const double above =
              above_[static_cast<std::size_t>(rows) * (2 * static_cast<std::size_t>(radius) + 1)];
          if (inHi - at >= 4) {
            // A short last step is done again with the pixels before it,
            // which gives those the same values.
            const __m256d up = _mm256_set1_pd(above);
            const Entry* b0 = bottom + (at - radius);
            const Entry* b1 = bottom + (at + radius + 1);
            const Entry* t0 = top + (at - radius);
            const Entry* t1 = top + (at + radius + 1);
            for (; at + 4 <= inHi; at += 4, b0 += 4, b1 += 4, t0 += 4, t1 += 4)
              PutFour(b0, b1, t0, t1, up, row + at);
            if (at < inHi) {
              const int last = inHi - 4;
              PutFour(bottom + (last - radius), bottom + (last + radius + 1), top + (last - radius),
                      top + (last + radius + 1), up, row + last);
              at = inHi;
            }
          }
          for (; at < inHi; ++at) Put(top, bottom, at - radius, at + radius + 1, above, row[at]);
        }
        for (; at < end; ++at) PutEdge(top, bottom, rows, radius, at, row);
      }
      x = end;
    }
  }
#endif

 private:
  // Pixel x near the picture's left or right edge, whose window is cut.
  void PutEdge(const Entry* top, const Entry* bottom, int rows, int radius, int x, BMM_Color_64* row) const {
    const int x0 = std::max(x - radius, 0);
    const int x1 =
        static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(x) + radius + 1, width_));
    Put(top, bottom, x0, x1, above_[static_cast<std::size_t>(rows) * (x1 - x0)], row[x]);
  }

#if ZARN_AVX2
  // Four means of one window size from 32-bit window sums r, g, b, a.
  ZARN_AVX2_FUNCTION static __m128i MeansOf(__m128i sums, __m256d above) {
    return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(sums), above));
  }

  // Four pixels from p on, whose windows' corners are b0, b1 (bottom row)
  // and t0, t1 (top row) and the three entries after each.
  ZARN_AVX2_FUNCTION static void PutFour(const Entry* b0, const Entry* b1, const Entry* t0, const Entry* t1,
                                         __m256d up, BMM_Color_64* p) {
    auto* l0 = reinterpret_cast<const __m256i*>(b0);
    auto* l1 = reinterpret_cast<const __m256i*>(b1);
    auto* u0 = reinterpret_cast<const __m256i*>(t0);
    auto* u1 = reinterpret_cast<const __m256i*>(t1);
    // Sums of pixels p, p + 1 (s01) and p + 2, p + 3 (s23).
    const __m256i s01 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_loadu_si256(l1), _mm256_loadu_si256(l0)),
                                         _mm256_sub_epi32(_mm256_loadu_si256(u0), _mm256_loadu_si256(u1)));
    const __m256i s23 =
        _mm256_add_epi32(_mm256_sub_epi32(_mm256_loadu_si256(l1 + 1), _mm256_loadu_si256(l0 + 1)),
                         _mm256_sub_epi32(_mm256_loadu_si256(u0 + 1), _mm256_loadu_si256(u1 + 1)));
    // Means are 0 ... 65535; words 3 and 7 take the pixels' own alphas.
    const __m128i p01 = _mm_packus_epi32(MeansOf(_mm256_castsi256_si128(s01), up),
                                         MeansOf(_mm256_extracti128_si256(s01, 1), up));
    const __m128i p23 = _mm_packus_epi32(MeansOf(_mm256_castsi256_si128(s23), up),
                                         MeansOf(_mm256_extracti128_si256(s23, 1), up));
    auto* out = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(out, _mm_blend_epi16(p01, _mm_loadu_si128(out), 0x88));
    _mm_storeu_si128(out + 1, _mm_blend_epi16(p23, _mm_loadu_si128(out + 1), 0x88));
  }
#endif

  // p's r, g and b from the window of table rows [top, bottom) and
  // columns [x0, x1), `above` being its size's raised reciprocal.
  static void Put(const Entry* top, const Entry* bottom, int x0, int x1, double above, BMM_Color_64& p) {
#if defined(__SSE2__)
    auto at = [](const Entry* e) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(e)); };
    const __m128i s = _mm_add_epi32(_mm_sub_epi32(at(bottom + x1), at(bottom + x0)),
                                    _mm_sub_epi32(at(top + x0), at(top + x1)));
    const __m128d up = _mm_set1_pd(above);
    const __m128i means =
        _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(s), up)),
                           _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(s, 0xEE)), up)));
    // Means are 0 ... 65535: to 16 bits through signed saturation after a
    // shift by 32768, shifted back; then the pixel's own alpha.
    __m128i packed =
        _mm_add_epi16(_mm_packs_epi32(_mm_sub_epi32(means, _mm_set1_epi32(32768)), _mm_set1_epi32(32768)),
                      _mm_set1_epi16(-32768));
    packed = _mm_insert_epi16(packed, p.a, 3);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&p), packed);
#else
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t sum = bottom[x1].v[c] - bottom[x0].v[c] - top[x1].v[c] + top[x0].v[c];
      const auto mean = static_cast<std::uint16_t>(
          static_cast<std::int32_t>(static_cast<double>(static_cast<std::int32_t>(sum)) * above));
      (c == 0 ? p.r : c == 1 ? p.g : p.b) = mean;
    }
#endif
  }

  const BMM_Color_64* source_;
  int width_;
  int slots_ = 0;
  int built_ = 0;
  bool ready_ = false;
  void* block_ = nullptr;
  Entry* table_ = nullptr;
  double* above_ = nullptr;
};

// The end of the run of `radius` that starts before `end`.
inline int RunEnd(const int* radii, int end, int width, int radius) {
#if defined(__SSE2__)
  // Four radii a step: the first that differs ends the run.
  const __m128i same = _mm_set1_epi32(radius);
  for (; end + 4 <= width; end += 4) {
    const int match = _mm_movemask_ps(_mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(radii + end)), same)));
    if (match != 0xF) return end + std::countr_one(static_cast<unsigned>(match));
  }
#endif
  while (end < width && radii[end] == radius) ++end;
  return end;
}

#if ZARN_AVX2
// DepthBlur's float radii of the pixels from x on, eight a pass, exactly as
// its SSE2 pass makes them four at a time; answers where it stopped, having
// listed the groups with a pixel near a radius boundary in `near` as
// (x, lanes).
ZARN_AVX2_FUNCTION int FloatRadiiAvx2(const float* depth, int x, int w, float range, float focus, float step,
                                      float limit, int* radii, int* near, int& nearCount) {
  const __m256 background = _mm256_set1_ps(1e30f), rangeF = _mm256_set1_ps(range),
               sign = _mm256_set1_ps(-0.0f), focusF = _mm256_set1_ps(focus), stepF = _mm256_set1_ps(step),
               limitF = _mm256_set1_ps(limit), margin = _mm256_set1_ps(0x1p-8f);
  for (; x + 8 <= w; x += 8) {
    __m256 z = _mm256_loadu_ps(depth + x);
    z = _mm256_blendv_ps(rangeF, z, _mm256_cmp_ps(z, background, _CMP_LT_OQ));  // NaN: no depth
    const __m256 a = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_xor_ps(z, sign), focusF));
    const __m256 q = _mm256_min_ps(_mm256_mul_ps(a, stepF), limitF);
    const __m256i k = _mm256_cvttps_epi32(_mm256_add_ps(q, margin));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(radii + x), k);
    const int m = _mm256_movemask_ps(_mm256_castsi256_ps(
                      _mm256_cmpeq_epi32(k, _mm256_cvttps_epi32(_mm256_sub_ps(q, margin))))) ^
                  0xFF;
    if (m) {
      near[nearCount++] = x;
      near[nearCount++] = m;
    }
  }
  return x;
}
#endif

#if defined(__SSE2__)
// Asks for the cache lines of [p, p + bytes) ahead of their use.
inline void Prefetch(const void* p, std::size_t bytes) {
  const char* at = static_cast<const char*>(p);
  for (std::size_t b = 0; b < bytes; b += 64) _mm_prefetch(at + b, _MM_HINT_T0);
}
#endif

// DepthBlur over 32-bit window sums; false, having done nothing, where the
// windows' sums could pass 2^31 or the memory is not there.
template <typename RowRadii>
bool DepthBlurNarrow(SourceCanvas& c, int cap, RowRadii rowRadii) {
  const int width = c.width, height = c.height;
  RingSums ring(c.sourcePixels, width, height, cap);
  // The row's radii first, then each run of one radius at a time.
  auto* radii = static_cast<int*>(platform::Allocate(static_cast<std::size_t>(width) * sizeof(int)));
  if (!ring.Ready() || !radii) {
    std::free(radii);
    return false;
  }
  for (int y = 0; y < height && !c.QueryAbort(y); ++y) {
    ring.Ensure(static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + cap + 1, height)));
    BMM_Color_64* row = c.pixels + static_cast<std::size_t>(y) * width;
    const float* depth = c.channel1 ? c.channel1 + static_cast<std::size_t>(y) * width : nullptr;
    rowRadii(y, depth, radii);
#if defined(__SSE2__)
    // The next row's pixels and depths, and the source row its table row
    // needs, are asked for while this row is worked on.
    if (y + 1 < height) {
      const std::size_t bytes = static_cast<std::size_t>(width) * sizeof(BMM_Color_64);
      Prefetch(row + width, bytes);
      if (static_cast<std::int64_t>(y) + cap + 2 < height)
        Prefetch(c.sourcePixels + static_cast<std::size_t>(y + cap + 2) * width, bytes);
      if (depth) Prefetch(depth + width, static_cast<std::size_t>(width) * sizeof(float));
    }
#endif
#if ZARN_AVX2
    if (platform::UseAvx2()) {
      ring.PutRowAvx2(radii, y, height, row);
      continue;
    }
#endif
    for (int x = 0; x < width;) {
      const int radius = radii[x];
      const int end = RunEnd(radii, x + 1, width, radius);
      if (radius > 0) {
        const int y0 = std::max(y - radius, 0);
        const int y1 =
            static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + radius + 1, height));
        ring.PutRun(ring.Row(y0), ring.Row(y1), y1 - y0, radius, x, end, row);
      }
      x = end;
    }
  }
  std::free(radii);
  return true;
}

}  // namespace

void SourceCanvas::DepthBlur(int id, float focus, float range, int maxRadius) {
  if (!pixels) return;
  // The radius divides by range and scales with maxRadius: other values give
  // no radius at all.
  if (!(range > 0.0f) || !std::isfinite(range) || !std::isfinite(focus) || maxRadius < 0) return;
  aborted = 0;
  const double scale = 2.0 * static_cast<double>(maxRadius);
  // Clamped before any conversion, so a far depth (or an infinite one times
  // a zero radius) never leaves the int range.
  const int cap = ReachOf(maxRadius, width, height);
  const DepthRadius radiusOf(scale, static_cast<double>(range), cap);
  // The radius of the selected pixel (x, y), or 0 for one left alone.
  auto radiusAt = [&](int x, int y, const float* depth) {
    if (id != -1 && static_cast<std::int64_t>(ReadIdChannel(x, y)) != id) return 0;
    float z = depth ? depth[x] : 0.0f;
    // No depth (1e30 and beyond, or NaN): as far as the range.
    if (!(z < 1e30f)) z = range;
    const double a = std::fabs(-static_cast<double>(z) - static_cast<double>(focus));
    return radiusOf.Ready() ? radiusOf(a) : radiusOf.Literal(a);
  };
  // A row's radii at once where the depths are there. With a cap below 4096
  // and step = scale / range a normal float, four at a time in floats: the
  // float quotient q = |-z - focus| * step is within 4 * 2^-24 of the
  // literal double one relatively, so within 2^-10 of it below the cut at
  // cap + 1/2. Where q - 2^-8 and q + 2^-8 have the same whole part, that is
  // the literal radius; the other pixels (depths on a radius boundary) take
  // the literal quotient after the row. Otherwise two at a time by the
  // literal quotient, division included.
  const double step = scale / static_cast<double>(range);
  const int w = width;
  const std::unique_ptr<int[], FreeDeleter> nearGroups(
      static_cast<int*>(platform::Allocate((static_cast<std::size_t>(w) / 4 + 1) * 2 * sizeof(int))));
  const bool floatRadii = nearGroups && cap >= 1 && cap < 4096 && step >= 0x1p-100 && step <= 0x1p100;
  auto rowRadii = [&, w](int y, const float* depth, int* radii) {
    int x = 0;
#if defined(__SSE2__)
    if (depth && floatRadii) {
      const __m128 background = _mm_set1_ps(1e30f), rangeF = _mm_set1_ps(range), sign = _mm_set1_ps(-0.0f),
                   focusF = _mm_set1_ps(focus), stepF = _mm_set1_ps(static_cast<float>(step)),
                   limit = _mm_set1_ps(static_cast<float>(cap) + 0.5f), margin = _mm_set1_ps(0x1p-8f);
      // (x, lanes) of the groups with a pixel near a boundary.
      int nearCount = 0;
#if ZARN_AVX2
      if (platform::UseAvx2())
        x = FloatRadiiAvx2(depth, x, w, range, focus, static_cast<float>(step),
                           static_cast<float>(cap) + 0.5f, radii, nearGroups.get(), nearCount);
#endif
      for (; x + 4 <= w; x += 4) {
        __m128 z = _mm_loadu_ps(depth + x);
        const __m128 withDepth = _mm_cmplt_ps(z, background);  // false for NaN
        z = _mm_or_ps(_mm_and_ps(withDepth, z), _mm_andnot_ps(withDepth, rangeF));
        const __m128 a = _mm_andnot_ps(sign, _mm_sub_ps(_mm_xor_ps(z, sign), focusF));
        const __m128 q = _mm_min_ps(_mm_mul_ps(a, stepF), limit);
        const __m128i k = _mm_cvttps_epi32(_mm_add_ps(q, margin));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(radii + x), k);
        const int m =
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_cvttps_epi32(_mm_sub_ps(q, margin))))) ^
            0xF;
        if (m) {
          nearGroups[nearCount++] = x;
          nearGroups[nearCount++] = m;
        }
      }
      for (int i = 0; i < nearCount; i += 2)
        for (auto lanes = static_cast<unsigned>(nearGroups[i + 1]); lanes != 0; lanes &= lanes - 1) {
          const int at = nearGroups[i] + std::countr_zero(lanes);
          const float z = depth[at] < 1e30f ? depth[at] : range;
          radii[at] = radiusOf.Literal(std::fabs(-static_cast<double>(z) - static_cast<double>(focus)));
        }
    } else if (depth) {
      const __m128 background = _mm_set1_ps(1e30f), rangeF = _mm_set1_ps(range);
      const __m128d sign = _mm_set1_pd(-0.0), focusD = _mm_set1_pd(focus), scaleD = _mm_set1_pd(scale),
                    rangeD = _mm_set1_pd(range), capD = _mm_set1_pd(cap);
      for (; x + 2 <= w; x += 2) {
        __m128 z = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(depth + x)));
        const __m128 withDepth = _mm_cmplt_ps(z, background);  // false for NaN
        z = _mm_or_ps(_mm_and_ps(withDepth, z), _mm_andnot_ps(withDepth, rangeF));
        const __m128d a = _mm_andnot_pd(sign, _mm_sub_pd(_mm_xor_pd(_mm_cvtps_pd(z), sign), focusD));
        const __m128d q = _mm_div_pd(_mm_mul_pd(a, scaleD), rangeD);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(radii + x), _mm_cvttpd_epi32(_mm_min_pd(q, capD)));
      }
    }
    if (id != -1)
      for (int i = 0; i < x; ++i)
        if (static_cast<std::int64_t>(ReadIdChannel(i, y)) != id) radii[i] = 0;
#endif
    for (; x < w; ++x) radii[x] = radiusAt(x, y, depth);
  };
  if (DepthBlurNarrow(*this, cap, rowRadii)) return;
  // Windows whose sums may pass 2^31, or no memory for the ring: one 64-bit
  // table over the picture.
  SourceSums sums(sourcePixels, width, height);
  Divider divider;
  for (int y = 0; y < height; ++y) {
    if (QueryAbort(y)) return;
    BMM_Color_64* row = pixels + static_cast<std::size_t>(y) * width;
    const float* depth = channel1 ? channel1 + static_cast<std::size_t>(y) * width : nullptr;
    for (int x = 0; x < width; ++x) {
      const int radius = radiusAt(x, y, depth);
      if (radius <= 0) continue;
      if (!sums.Ready()) {
        BoxAverageSource(x, y, radius, &row[x]);
        continue;
      }
      const int reach = ReachOf(radius, width, height);
      const int y0 = std::max(y - reach, 0);
      const int y1 =
          static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + reach + 1, height));
      const int x0 = std::max(x - reach, 0);
      const int x1 =
          static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(x) + reach + 1, width));
      sums.Ensure(y1);
      divider.Set(static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0));
      PutMean(sums.Box(sums.Row(y0), sums.Row(y1), x0, x1), divider, row[x]);
    }
  }
}

