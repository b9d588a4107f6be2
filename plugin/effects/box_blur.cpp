#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "canvas/canvas.h"
#include "effects/window_means.h"
#include "kernels/kernels.h"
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
    std::free(means_);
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
    if (id != -1) means_ = static_cast<BMM_Color_64*>(platform::AllocateZeroed(w, sizeof(BMM_Color_64)));
    if (!columns_ || !above_ || !inverse_ || (id != -1 && !means_)) return false;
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
    for (std::int64_t k = 1; k <= cols; ++k) above_[k] = (perRow * inverse_[k]) * raise;
  }

  // Adds the row `in` to the column sums and takes `out` away (either may
  // be null).
  void Slide(const BMM_Color_64* in, const BMM_Color_64* out) {
    zarn::SimdKernels().columnSlide(Column(0), Lanes(in), Lanes(out), c_.width);
  }

  // Writes row y's selected pixels: the window's sums divided by its size;
  // alpha stays. Where only some pixels are selected the row's means are
  // made aside and the selected ones taken.
  void Blend(int y, int id) {
    BMM_Color_64* row = c_.pixels + static_cast<std::size_t>(y) * c_.width;
    const zarn::Kernels& kernels = zarn::SimdKernels();
    if (id == -1) {
      kernels.boxMeanRow(Lanes(row), Column(0), c_.width, reach_, above_);
      return;
    }
    kernels.boxMeanRow(Lanes(means_), Column(0), c_.width, reach_, above_);
    for (int x = 0; x < c_.width; ++x)
      if (static_cast<std::int64_t>(c_.ReadIdChannel(x, y)) == id) {
        row[x].r = means_[x].r;
        row[x].g = means_[x].g;
        row[x].b = means_[x].b;
      }
  }

  SourceCanvas& c_;
  int reach_;
  std::size_t pad_ = 1;
  std::uint32_t* columns_ = nullptr;
  double* above_ = nullptr;
  double* inverse_ = nullptr;
  BMM_Color_64* means_ = nullptr;  // the row's means, where only some pixels are selected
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

