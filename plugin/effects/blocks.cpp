#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "canvas/arith.h"
#include "canvas/canvas.h"
#include "kernels/kernels.h"
#include "platform/memory.h"

namespace {

// The part of a w x h block at (x, y) that lies on a width x height canvas:
// block rows [i0, i1) map to canvas rows y + i, and n pixels of each row
// from block column skip to canvas column x0. Worked in 64 bits so that no
// sum of arguments can overflow.
struct BlockClip {
  std::int64_t i0 = 0, i1 = 0;
  std::int64_t skip = 0;
  std::int64_t n = 0;
  std::int64_t x0 = 0;
  bool Empty() const { return n <= 0 || i0 >= i1; }
};

BlockClip ClipBlock(int x, int y, int w, int h, int width, int height) {
  BlockClip c;
  std::int64_t n = w;
  std::int64_t bx = x;
  if (bx + w > width) n = width - bx;
  if (bx < 0) {
    n += bx;
    c.skip = -bx;
    bx = 0;
  }
  c.n = n;
  c.x0 = bx;
  c.i0 = std::max<std::int64_t>(0, -static_cast<std::int64_t>(y));
  c.i1 = std::min<std::int64_t>(h, static_cast<std::int64_t>(height) - y);
  if (w <= 0) c.n = 0;
  return c;
}

bool ValidFactor(float f) { return f > 0.0f && f <= 1.0f; }

// Exact floor(n / d) for n below 2^53 without a hardware division: the
// product with the reciprocal is off by at most one, and integer checks put
// it right. Small cells give one division per few pixels, where a divide
// instruction would cost more than the sums.
struct Divider {
  explicit Divider(std::uint64_t divisor)
      : d(divisor), inverse(1.0 / static_cast<double>(divisor)) {}
  std::uint64_t operator()(std::uint64_t n) const {
    auto q = static_cast<std::uint64_t>(static_cast<double>(n) * inverse);
    if (q * d > n) --q;
    else if ((q + 1) * d <= n) ++q;
    return q;
  }
  std::uint64_t d;
  double inverse;
};

inline void AddPixels64(const BMM_Color_64* p, int n, std::uint64_t* s) {
  std::uint64_t r = 0, g = 0, b = 0;
  for (int j = 0; j < n; ++j) {
    r += p[j].r;
    g += p[j].g;
    b += p[j].b;
  }
  s[0] += r;
  s[1] += g;
  s[2] += b;
}

// n pixels of secondColor, copied from a row already filled with it: block
// copies beat a store per pixel.
inline void FillFrom(BMM_Color_64* dst, std::int64_t n, const BMM_Color_64* filled) {
  if (n > 0) std::memcpy(dst, filled, static_cast<std::size_t>(n) * sizeof(BMM_Color_64));
}

}  // namespace

void Canvas::Clear() {
  if (!pixels || width < 1 || height < 1) return;
  std::fill_n(pixels, width, secondColor);
  for (std::int64_t r = 1; r < height; ++r) FillFrom(pixels + r * width, width, pixels);
}

int Canvas::CopyBlock(int x, int y, int w, int h, BMM_Color_64* dst) {
  if (!pixels || !dst) return 1;
  const BlockClip c = ClipBlock(x, y, w, h, width, height);
  if (c.Empty()) return 1;
  for (std::int64_t i = c.i0; i < c.i1; ++i) {
    std::memcpy(dst + w * i + c.skip, pixels + (y + i) * width + c.x0,
                static_cast<std::size_t>(c.n) * sizeof(BMM_Color_64));
  }
  return 1;
}

void Canvas::PasteBlock(int x, int y, int w, int h, const BMM_Color_64* src) {
  if (!pixels || !src) return;
  const BlockClip c = ClipBlock(x, y, w, h, width, height);
  if (c.Empty()) return;
  for (std::int64_t i = c.i0; i < c.i1; ++i) {
    std::memcpy(pixels + (y + i) * width + c.x0, src + w * i + c.skip,
                static_cast<std::size_t>(c.n) * sizeof(BMM_Color_64));
  }
}

void Canvas::CellAverage(int col, int row, int cellWidth, int cellHeight,
                         BMM_Color_64* out) const {
  if (!out || cellWidth < 1 || cellHeight < 1) return;
  std::uint64_t r = 0, g = 0, b = 0;
  const std::int64_t top = static_cast<std::int64_t>(cellHeight) * row;
  const std::int64_t left = static_cast<std::int64_t>(cellWidth) * col;
  // Rows and columns off the canvas add nothing; skipping them up front
  // keeps a far-away cell from looping through its whole size.
  const std::int64_t i0 = std::max<std::int64_t>(0, -top);
  const std::int64_t i1 = std::min<std::int64_t>(cellHeight, height - top);
  const std::int64_t j0 = std::max<std::int64_t>(0, -left);
  const std::int64_t j1 = std::min<std::int64_t>(cellWidth, width - left);
  // Each row is read from its first column on the canvas: a pointer to a
  // cell's far-off corner would leave the address space.
  for (std::int64_t i = i0; i < i1 && j0 < j1; ++i) {
    const BMM_Color_64* p = pixels + (top + i) * width + (left + j0);
    for (std::int64_t j = 0; j < j1 - j0; ++j) {
      r += p[j].r;
      g += p[j].g;
      b += p[j].b;
    }
  }
  const std::uint64_t area = static_cast<std::uint64_t>(cellWidth) * cellHeight;
  out->r = static_cast<std::uint16_t>(r / area);
  out->g = static_cast<std::uint16_t>(g / area);
  out->b = static_cast<std::uint16_t>(b / area);
  out->a = 65535;
}

BMM_Color_64* Canvas::CellAverages(int cols, int rows) const {
  if (cols < 1 || rows < 1 || !pixels) return nullptr;
  const int cellWidth = zarn::TruncToInt32(static_cast<float>(width) / static_cast<float>(cols));
  const int cellHeight =
      zarn::TruncToInt32(static_cast<float>(height) / static_cast<float>(rows));
  if (cellWidth < 1 || cellHeight < 1) return nullptr;
  const std::uint64_t count = static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows);
  if (count > SIZE_MAX / sizeof(BMM_Color_64)) return nullptr;
  const std::uint64_t area = static_cast<std::uint64_t>(cellWidth) * cellHeight;
  // Up to 65537 pixels a cell, a channel's sum fits 32 bits.
  const bool narrow = area <= 65537;
  const std::size_t sumBytes =
      static_cast<std::size_t>(cols) * 4 * (narrow ? sizeof(std::uint32_t) : sizeof(std::uint64_t));
  auto* grid = static_cast<BMM_Color_64*>(platform::Allocate(static_cast<std::size_t>(count) *
                                                      sizeof(BMM_Color_64)));
  void* sums = platform::Allocate(sumBytes);
  if (!grid || !sums) {
    std::free(grid);
    std::free(sums);
    return nullptr;
  }
  // The same sums as CellAverage cell by cell, gathered a whole grid row at
  // a time so that every canvas row is read once, front to back.
  const Divider divide(area);
  const zarn::Kernels& kernels = zarn::SimdKernels();
  auto* sums32 = static_cast<std::uint32_t*>(sums);
  auto* sums64 = static_cast<std::uint64_t*>(sums);
  for (int row = 0; row < rows; ++row) {
    std::memset(sums, 0, sumBytes);
    const std::int64_t top = static_cast<std::int64_t>(cellHeight) * row;
    for (int i = 0; i < cellHeight; i += narrow ? 2 : 1) {
      const BMM_Color_64* p = pixels + (top + i) * width;
      if (narrow) {
        // Two rows a call halve the work spent a cell.
        const BMM_Color_64* q = i + 1 < cellHeight ? p + width : nullptr;
        kernels.cellSums(sums32, reinterpret_cast<const std::uint16_t*>(p),
                         reinterpret_cast<const std::uint16_t*>(q), cols, cellWidth);
      } else {
        for (int col = 0; col < cols; ++col, p += cellWidth)
          AddPixels64(p, cellWidth, sums64 + 4 * col);
      }
    }
    BMM_Color_64* out = grid + static_cast<std::size_t>(row) * cols;
    for (int col = 0; col < cols; ++col) {
      const std::size_t k = 4 * static_cast<std::size_t>(col);
      const auto mean = [&](std::size_t lane) {
        return static_cast<std::uint16_t>(divide(narrow ? sums32[k + lane] : sums64[k + lane]));
      };
      out[col] = BMM_Color_64{mean(0), mean(1), mean(2), 65535};
    }
  }
  std::free(sums);
  return grid;
}

int Canvas::Reduce(int x, int y, float fx, float fy) {
  if (!ValidFactor(fx) || !ValidFactor(fy)) return 0;
  if (!pixels) return 1;
  const int cols = zarn::TruncToInt32(static_cast<float>(width) * fx);
  const int rows = zarn::TruncToInt32(static_cast<float>(height) * fy);
  if (cols < 1 || rows < 1) {
    Clear();
    return 1;
  }
  BMM_Color_64* grid = CellAverages(cols, rows);
  // Out of memory: keep the picture rather than leave a blank canvas.
  if (!grid) return 0;
  // Clear then paste, with the clearing kept off the pixels the paste
  // covers: each pixel is written once.
  const BlockClip c = ClipBlock(x, y, cols, rows, width, height);
  for (std::int64_t r = 0; r < height; ++r) {
    BMM_Color_64* line = pixels + r * width;
    const std::int64_t i = r - y;
    if (c.Empty() || i < c.i0 || i >= c.i1) {
      std::fill_n(line, width, secondColor);
      continue;
    }
    std::fill_n(line, c.x0, secondColor);
    std::memcpy(line + c.x0, grid + cols * i + c.skip,
                static_cast<std::size_t>(c.n) * sizeof(BMM_Color_64));
    std::fill_n(line + c.x0 + c.n, width - c.x0 - c.n, secondColor);
  }
  std::free(grid);
  return 1;
}

int Canvas::ReduceCentered(float fx, float fy) {
  if (!ValidFactor(fx) || !ValidFactor(fy)) return 0;
  const int x = (width - zarn::TruncToInt32(static_cast<float>(width) * fx)) / 2;
  const int y = (height - zarn::TruncToInt32(static_cast<float>(height) * fy)) / 2;
  return Reduce(x, y, fx, fy);
}
