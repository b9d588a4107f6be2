// Window means over the source picture, shared by the box and depth blurs:
// 64-bit summed-area rows, the exact truncated mean of 16-bit sums without
// a divide, and the reach a window is cut to.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "canvas/canvas.h"
#include "platform/memory.h"

namespace zarn::window {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A row of pixels as the kernels take it: four 16-bit lanes a pixel.
inline const std::uint16_t* Lanes(const BMM_Color_64* p) { return reinterpret_cast<const std::uint16_t*>(p); }
inline std::uint16_t* Lanes(BMM_Color_64* p) { return reinterpret_cast<std::uint16_t*>(p); }

struct Sum3 {
  std::uint64_t r, g, b;
};

// Summed-area table of sourcePixels: entry (i, j) holds the sums of r, g, b
// over rows < i and columns < j, so any clipped square costs four reads
// whatever its radius.
// 64 bits hold a whole 65535 x 65535 canvas of 65535s. Rows are added as
// the walk down the picture first needs them, so an early abort does not
// pay for the whole table.
class SourceSums {
 public:
  SourceSums(const BMM_Color_64* source, int width, int height)
      : source_(source), width_(width) {
    const std::size_t n = (static_cast<std::size_t>(width) + 1) * (static_cast<std::size_t>(height) + 1);
    if (n > SIZE_MAX / sizeof(Sum3)) return;
    table_ = static_cast<Sum3*>(platform::Allocate(n * sizeof(Sum3)));
    if (!table_) return;
    std::fill(table_, table_ + width_ + 1, Sum3{0, 0, 0});
  }
  ~SourceSums() { std::free(table_); }
  SourceSums(const SourceSums&) = delete;
  SourceSums& operator=(const SourceSums&) = delete;

  bool Ready() const { return table_ != nullptr; }

  // Makes table rows 0 ... row available.
  void Ensure(int row) {
    while (built_ < row) {
      const BMM_Color_64* src = source_ + static_cast<std::size_t>(built_) * width_;
      const Sum3* above = Row(built_);
      Sum3* out = Row(built_ + 1);
      out[0] = Sum3{0, 0, 0};
      std::uint64_t r = 0, g = 0, b = 0;
      for (int x = 0; x < width_; ++x) {
        r += src[x].r;
        g += src[x].g;
        b += src[x].b;
        out[x + 1] = Sum3{above[x + 1].r + r, above[x + 1].g + g, above[x + 1].b + b};
      }
      ++built_;
    }
  }

  // Sums over columns [x0, x1) of table rows y0 and y1 (rows [y0, y1)).
  Sum3 Box(const Sum3* top, const Sum3* bottom, int x0, int x1) const {
    return Sum3{bottom[x1].r - bottom[x0].r - top[x1].r + top[x0].r,
                bottom[x1].g - bottom[x0].g - top[x1].g + top[x0].g,
                bottom[x1].b - bottom[x0].b - top[x1].b + top[x0].b};
  }

  const Sum3* Row(int i) const { return table_ + static_cast<std::size_t>(i) * (width_ + 1); }
  Sum3* Row(int i) { return table_ + static_cast<std::size_t>(i) * (width_ + 1); }

 private:
  const BMM_Color_64* source_;
  int width_;
  int built_ = 0;
  Sum3* table_ = nullptr;
};

// sum / n, truncated, for a mean of 16-bit values: sum <= 65535 * n with n
// below 2^32, so sum is exact in a double. `above` is 1 / n rounded, then
// raised by 2^-50 of itself, which puts it at or above 1 / n and within
// 10 * 2^-53 of it: the product is never below the quotient and stays under
// the next whole number above it, at least 1 / n > 2^-32 away. Truncating it
// is the integer division, without a 64-bit divide a channel.
inline std::uint16_t MeanOf(std::uint64_t sum, double above) {
  return static_cast<std::uint16_t>(
      static_cast<std::int32_t>(static_cast<double>(static_cast<std::int64_t>(sum)) * above));
}

// The reciprocal of the last window size, kept: inside the picture every
// window has the same size.
struct Divider {
  std::uint64_t n = 0;
  double above = 0.0;
  void Set(std::uint64_t count) {
    if (count != n) {
      n = count;
      above = (1.0 / static_cast<double>(count)) * (1.0 + 0x1p-50);
    }
  }
};

inline void PutMean(const Sum3& s, const Divider& d, BMM_Color_64& p) {
  p.r = MeanOf(s.r, d.above);
  p.g = MeanOf(s.g, d.above);
  p.b = MeanOf(s.b, d.above);
}

// A window wider than the canvas is cut to it; the result is the same.
inline int ReachOf(std::int64_t radius, int width, int height) {
  return static_cast<int>(std::min<std::int64_t>(radius, std::max(width, height)));
}

}  // namespace zarn::window
