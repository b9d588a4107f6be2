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
using zarn::window::Lanes;
using zarn::window::PutMean;
using zarn::window::ReachOf;
using zarn::window::Sum3;

// One radius for the whole picture, in 32-bit column sums: the window's
// column sums slide down the picture (each source row added once and taken
// away once, r, g, b and a in four lanes), then a running sum of doubles
// slides along each row. With at most kMaxColumnRows rows a column sum stays
// below 2^31, so the difference of two of them is an exact int32 and every
// running sum a whole number below 2^53: exact, and MeanOf's division holds
// for windows below 2^32 pixels. Answers false, having done nothing, where
// those bounds or the memory are not there.
constexpr int kMaxColumnRows = 32768;  // 32768 * 65535 < 2^31

class ColumnBlur {
 public:
  ColumnBlur(SourceCanvas& canvas, int reach) : c_(canvas), reach_(reach) {}
  ~ColumnBlur() {
    std::free(columns_);
    std::free(above_);
    std::free(inverse_);
  }
  ColumnBlur(const ColumnBlur&) = delete;
  ColumnBlur& operator=(const ColumnBlur&) = delete;

  bool Run(int id) {
    const std::int64_t side = 2 * static_cast<std::int64_t>(reach_) + 1;
    const std::int64_t rows = std::min<std::int64_t>(side, c_.height);
    const std::int64_t cols = std::min<std::int64_t>(side, c_.width);
    if (rows > kMaxColumnRows || rows * cols >= (1LL << 32)) return false;
    const std::size_t w = static_cast<std::size_t>(c_.width);
    // Zero columns on each side stand for the columns beyond the edges: as
    // many as a window reaches out, or (for windows wider than the picture)
    // one, which every column past the edge is cut to.
    pad_ = static_cast<std::size_t>(std::min<std::int64_t>(reach_, c_.width)) + 1;
    columns_ =
        static_cast<std::uint32_t*>(platform::AllocateZeroed((w + 2 * pad_) * 4, sizeof(std::uint32_t)));
    above_ = static_cast<double*>(platform::Allocate((static_cast<std::size_t>(cols) + 1) * sizeof(double)));
    inverse_ =
        static_cast<double*>(platform::Allocate((static_cast<std::size_t>(cols) + 1) * sizeof(double)));
    if (!columns_ || !above_ || !inverse_) return false;
    for (std::int64_t k = 1; k <= cols; ++k) inverse_[k] = 1.0 / static_cast<double>(k);
    int top = 0, bottom = 0;  // source rows [top, bottom) are in the column sums
    std::int64_t tableRows = 0;
    for (int y = 0; y < c_.height && !c_.QueryAbort(y); ++y) {
      const int y1 =
          static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + reach_ + 1, c_.height));
      const int y0 = std::max(y - reach_, 0);
      // Usually one row enters and one leaves, in one pass.
      while (bottom < y1 || top < y0) {
        const BMM_Color_64* in = bottom < y1 ? Row(bottom++) : nullptr;
        const BMM_Color_64* out = top < y0 ? Row(top++) : nullptr;
        Slide(in, out);
      }
      if (y1 - y0 != tableRows) {
        tableRows = y1 - y0;
        FillReciprocals(static_cast<double>(tableRows), cols);
      }
      Blend(y, id);
    }
    return true;
  }

 private:
  const BMM_Color_64* Row(int y) const { return c_.sourcePixels + static_cast<std::size_t>(y) * c_.width; }
  std::uint32_t* Column(std::int64_t x) {
    return columns_ + 4 * static_cast<std::size_t>(x + static_cast<std::int64_t>(pad_));
  }

  // above_[k] = a raised 1 / (rows * k) for every width k the window takes
  // in a row, as 1 / rows times inverse_[k] = 1 / k, raised by 2^-50 of
  // itself: at or above 1 / (rows * k) and within 13 * 2^-53 of it, so that
  // MeanOf's argument holds (sum * 13 * 2^-53 < 2^-32 for sums of 16-bit
  // values). Near the top and bottom edges this runs for nearly every row,
  // so it divides once.
  void FillReciprocals(double rows, std::int64_t cols) {
    const double raise = 1.0 + 0x1p-50;
    const double perRow = 1.0 / rows;
    std::int64_t k = 1;
#if defined(__SSE2__)
    const __m128d r = _mm_set1_pd(perRow), up = _mm_set1_pd(raise);
    for (; k + 1 <= cols; k += 2)
      _mm_storeu_pd(above_ + k, _mm_mul_pd(_mm_mul_pd(r, _mm_loadu_pd(inverse_ + k)), up));
#endif
    for (; k <= cols; ++k) above_[k] = (perRow * inverse_[k]) * raise;
  }

  // Adds the row `in` to the column sums and takes `out` away (either may
  // be null).
  void Slide(const BMM_Color_64* in, const BMM_Color_64* out) {
    zarn::SimdKernels().columnSlide(Column(0), Lanes(in), Lanes(out), c_.width);
  }

  // Writes row y's selected pixels: the window's sums divided by its size;
  // alpha stays. Column x + reach enters and x - reach - 1 leaves at x; the
  // zero columns beyond the edges stand in for those outside.
  void Blend(int y, int id) {
#if ZARN_AVX2
    if (platform::UseAvx2()) {
      if (id == -1) BlendAvx2<true>(y, id);
      else BlendAvx2<false>(y, id);
      return;
    }
#endif
    if (id == -1) Blend<true>(y, id);
    else Blend<false>(y, id);
  }

  // With kEvery, every pixel is written and the id channel is not read
  // (nor is any call made that would spill the running sums).
  template <bool kEvery>
  void Blend(int y, int id) {
    const int w = c_.width;
    BMM_Color_64* row = c_.pixels + static_cast<std::size_t>(y) * w;
    const std::int64_t reach = reach_;
    const std::int64_t first = std::min<std::int64_t>(reach, w);  // columns summed before x = 0
    // Pixels [lo, hi) have their whole window inside the picture: no column
    // index to cut and one window size.
    const std::int64_t lo = std::min<std::int64_t>(reach + 1, w);
    const std::int64_t hi = std::max<std::int64_t>(w - reach, lo);
    auto at = [&](std::int64_t x) {
      return Column(std::min<std::int64_t>(std::max<std::int64_t>(x, -1), w));
    };
    auto cut = [&](std::int64_t x) {
      return above_[std::min<std::int64_t>(x + reach + 1, w) - std::max<std::int64_t>(x - reach, 0)];
    };
    auto selected = [&](std::int64_t x) {
      return kEvery || static_cast<std::int64_t>(c_.ReadIdChannel(static_cast<int>(x), y)) == id;
    };
#if defined(__SSE2__)
    __m128d rg = _mm_setzero_pd(), ba = _mm_setzero_pd();
    for (std::int64_t x = 0; x < first; ++x) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Column(x)));
      rg = _mm_add_pd(rg, _mm_cvtepi32_pd(v));
      ba = _mm_add_pd(ba, _mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xEE)));
    }
    auto step = [&](std::int64_t x, const std::uint32_t* in, const std::uint32_t* out, double reciprocal) {
      // Column sums are below 2^31: their difference is an exact int32.
      const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(out)));
      rg = _mm_add_pd(rg, _mm_cvtepi32_pd(d));
      ba = _mm_add_pd(ba, _mm_cvtepi32_pd(_mm_shuffle_epi32(d, 0xEE)));
      if (!selected(x)) return;
      const __m128d above = _mm_set1_pd(reciprocal);
      const __m128i means = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(rg, above)),
                                               _mm_cvttpd_epi32(_mm_mul_pd(ba, above)));
      // 0 ... 65535 in 32-bit lanes to 16 bits: signed saturation after a
      // shift by 32768, shifted back; then the pixel's own alpha.
      const __m128i bias = _mm_set1_epi32(32768);
      __m128i packed =
          _mm_add_epi16(_mm_packs_epi32(_mm_sub_epi32(means, bias), bias), _mm_set1_epi16(-32768));
      packed = _mm_insert_epi16(packed, row[x].a, 3);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), packed);
    };
#else
    double r = 0, g = 0, b = 0;
    for (std::int64_t x = 0; x < first; ++x) r += Column(x)[0], g += Column(x)[1], b += Column(x)[2];
    auto step = [&](std::int64_t x, const std::uint32_t* in, const std::uint32_t* out, double above) {
      r += static_cast<std::int32_t>(in[0] - out[0]);
      g += static_cast<std::int32_t>(in[1] - out[1]);
      b += static_cast<std::int32_t>(in[2] - out[2]);
      if (!selected(x)) return;
      row[x].r = static_cast<std::uint16_t>(static_cast<std::int32_t>(r * above));
      row[x].g = static_cast<std::uint16_t>(static_cast<std::int32_t>(g * above));
      row[x].b = static_cast<std::uint16_t>(static_cast<std::int32_t>(b * above));
    };
#endif
    std::int64_t x = 0;
    if (reach >= w) {
      // Every window is cut on both sides.
      for (; x < w; ++x) step(x, at(x + reach), at(x - reach - 1), cut(x));
      return;
    }
    // The zero columns reach as far as any window does.
    const std::uint32_t* in = Column(reach);
    const std::uint32_t* out = Column(-reach - 1);
    const double whole = above_[std::min<std::int64_t>(2 * reach + 1, w)];
    if (lo + reach <= w && hi >= reach) {
      // Windows are cut on one side only: their widths run up by one from
      // reach + 1 on the left and down by one to reach + 1 on the right.
      const double* left = above_ + reach + 1;
      for (; x < lo; ++x, ++left, in += 4, out += 4) step(x, in, out, *left);
      for (; x < hi; ++x, in += 4, out += 4) step(x, in, out, whole);
      const double* right = above_ + (w - hi + reach);
      for (; x < w; ++x, --right, in += 4, out += 4) step(x, in, out, *right);
      return;
    }
    for (; x < lo; ++x, in += 4, out += 4) step(x, in, out, cut(x));
    for (; x < hi; ++x, in += 4, out += 4) step(x, in, out, whole);
    for (; x < w; ++x, in += 4, out += 4) step(x, in, out, cut(x));
  }

#if ZARN_AVX2
  // Blend's walk with r, g, b and a in one 256-bit running sum: the same
  // sums, products and truncations, so the same pixels.
  template <bool kEvery>
  ZARN_AVX2_FUNCTION void BlendAvx2(int y, int id) {
    const int w = c_.width;
    BMM_Color_64* row = c_.pixels + static_cast<std::size_t>(y) * w;
    const std::int64_t reach = reach_;
    const std::int64_t first = std::min<std::int64_t>(reach, w);
    const std::int64_t lo = std::min<std::int64_t>(reach + 1, w);
    const std::int64_t hi = std::max<std::int64_t>(w - reach, lo);
    __m256d sum = _mm256_setzero_pd();
    for (std::int64_t x = 0; x < first; ++x)
      sum = _mm256_add_pd(sum,
                          _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Column(x)))));
    std::int64_t x = 0;
    if (reach >= w) {
      for (; x < w; ++x) {
        const std::uint32_t* in = Column(std::min<std::int64_t>(x + reach, w));
        const std::uint32_t* out = Column(std::max<std::int64_t>(x - reach - 1, -1));
        const double above =
            above_[std::min<std::int64_t>(x + reach + 1, w) - std::max<std::int64_t>(x - reach, 0)];
        StepAvx2<kEvery>(sum, in, out, above, row, x, y, id);
      }
      return;
    }
    const std::uint32_t* in = Column(reach);
    const std::uint32_t* out = Column(-reach - 1);
    const double whole = above_[std::min<std::int64_t>(2 * reach + 1, w)];
    auto cut = [&](std::int64_t at) {
      return above_[std::min<std::int64_t>(at + reach + 1, w) - std::max<std::int64_t>(at - reach, 0)];
    };
    if (lo + reach <= w && hi >= reach) {
      // As in Blend: the cut widths run up by one, then down by one.
      const double* left = above_ + reach + 1;
      for (; x < lo; ++x, ++left, in += 4, out += 4) StepAvx2<kEvery>(sum, in, out, *left, row, x, y, id);
      for (; x < hi; ++x, in += 4, out += 4) StepAvx2<kEvery>(sum, in, out, whole, row, x, y, id);
      const double* right = above_ + (w - hi + reach);
      for (; x < w; ++x, --right, in += 4, out += 4) StepAvx2<kEvery>(sum, in, out, *right, row, x, y, id);
      return;
    }
    for (; x < lo; ++x, in += 4, out += 4) StepAvx2<kEvery>(sum, in, out, cut(x), row, x, y, id);
    for (; x < hi; ++x, in += 4, out += 4) StepAvx2<kEvery>(sum, in, out, whole, row, x, y, id);
    for (; x < w; ++x, in += 4, out += 4) StepAvx2<kEvery>(sum, in, out, cut(x), row, x, y, id);
  }

  // One pixel of the walk: column `in` enters the sums and `out` leaves;
  // a selected pixel takes the means, keeping its alpha.
  template <bool kEvery>
  ZARN_AVX2_FUNCTION void StepAvx2(__m256d& sum, const std::uint32_t* in, const std::uint32_t* out,
                                   double above, BMM_Color_64* row, std::int64_t x, int y, int id) const {
    // Column sums are below 2^31: their difference is an exact int32.
    const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(out)));
    sum = _mm256_add_pd(sum, _mm256_cvtepi32_pd(d));
    if (!kEvery && static_cast<std::int64_t>(c_.ReadIdChannel(static_cast<int>(x), y)) != id) return;
    const __m128i means = _mm256_cvttpd_epi32(_mm256_mul_pd(sum, _mm256_set1_pd(above)));
    const __m128i packed = _mm_insert_epi16(_mm_packus_epi32(means, means), row[x].a, 3);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), packed);
  }
#endif

  SourceCanvas& c_;
  int reach_;
  std::size_t pad_ = 1;
  std::uint32_t* columns_ = nullptr;
  double* above_ = nullptr;
  double* inverse_ = nullptr;
};

}  // namespace

void SourceCanvas::BoxAverageSource(int x, int y, int radius, BMM_Color_64* out) const {
  if (!out || !sourcePixels || radius <= 0) return;
  const std::int64_t y0 = std::max<std::int64_t>(static_cast<std::int64_t>(y) - radius, 0);
  const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(y) + radius, height - 1);
  const std::int64_t x0 = std::max<std::int64_t>(static_cast<std::int64_t>(x) - radius, 0);
  const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(x) + radius, width - 1);
  if (y0 > y1 || x0 > x1) return;
  std::uint64_t r = 0, g = 0, b = 0;
  for (std::int64_t yy = y0; yy <= y1; ++yy) {
    const BMM_Color_64* row = sourcePixels + static_cast<std::size_t>(yy) * width;
    for (std::int64_t xx = x0; xx <= x1; ++xx) {
      r += row[xx].r;
      g += row[xx].g;
      b += row[xx].b;
    }
  }
  const auto n = static_cast<std::uint64_t>((y1 - y0 + 1) * (x1 - x0 + 1));
  out->r = static_cast<std::uint16_t>(std::min<std::uint64_t>(r / n, 65535));
  out->g = static_cast<std::uint16_t>(std::min<std::uint64_t>(g / n, 65535));
  out->b = static_cast<std::uint16_t>(std::min<std::uint64_t>(b / n, 65535));
}

void SourceCanvas::Blur(int id, int radius) {
  if (!pixels) return;
  aborted = 0;
  if (radius <= 0) {
    // Every pixel would be written back as it is.
    for (int y = 0; y < height; ++y)
      if (QueryAbort(y)) return;
    return;
  }
  const int reach = ReachOf(radius, width, height);
  if (ColumnBlur(*this, reach).Run(id)) return;
  // Past 32-bit column sums, or short of memory for them: 64-bit column
  // sums slide down the picture the same way and a prefix over them gives
  // each window's sum, with working memory of two rows.
  const std::size_t w = static_cast<std::size_t>(width);
  auto* columns = static_cast<Sum3*>(platform::AllocateZeroed(w, sizeof(Sum3)));
  auto* prefix = static_cast<Sum3*>(platform::Allocate((w + 1) * sizeof(Sum3)));
  const bool fast = columns && prefix;
  int top = 0, bottom = 0;  // source rows [top, bottom) are in the column sums
  Divider divider;
  for (int y = 0; y < height && !QueryAbort(y); ++y) {
    BMM_Color_64* row = pixels + static_cast<std::size_t>(y) * width;
    if (!fast) {
      // No room even for two rows: the window is summed pixel by pixel.
      for (int x = 0; x < width; ++x)
        if (id == -1 || static_cast<std::int64_t>(ReadIdChannel(x, y)) == id)
          BoxAverageSource(x, y, radius, &row[x]);
      continue;
    }
    const int y0 = std::max(y - reach, 0);
    const int y1 = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + reach + 1, height));
    for (; bottom < y1; ++bottom) {
      const BMM_Color_64* src = sourcePixels + static_cast<std::size_t>(bottom) * w;
      for (std::size_t x = 0; x < w; ++x) {
        columns[x].r += src[x].r;
        columns[x].g += src[x].g;
        columns[x].b += src[x].b;
      }
    }
    for (; top < y0; ++top) {
      const BMM_Color_64* src = sourcePixels + static_cast<std::size_t>(top) * w;
      for (std::size_t x = 0; x < w; ++x) {
        columns[x].r -= src[x].r;
        columns[x].g -= src[x].g;
        columns[x].b -= src[x].b;
      }
    }
    prefix[0] = Sum3{0, 0, 0};
    for (std::size_t x = 0; x < w; ++x)
      prefix[x + 1] =
          Sum3{prefix[x].r + columns[x].r, prefix[x].g + columns[x].g, prefix[x].b + columns[x].b};
    const auto rows = static_cast<std::uint64_t>(y1 - y0);
    for (int x = 0; x < width; ++x) {
      if (id != -1 && static_cast<std::int64_t>(ReadIdChannel(x, y)) != id) continue;
      const int x0 = std::max(x - reach, 0);
      const int x1 =
          static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(x) + reach + 1, width));
      divider.Set(rows * static_cast<std::uint64_t>(x1 - x0));
      const Sum3 s{prefix[x1].r - prefix[x0].r, prefix[x1].g - prefix[x0].g, prefix[x1].b - prefix[x0].b};
      PutMean(s, divider, row[x]);
    }
  }
  std::free(columns);
  std::free(prefix);
}

