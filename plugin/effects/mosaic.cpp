#include <algorithm>
#include <cstdint>
#include <cstring>

#include "canvas/canvas.h"
#include "kernels/kernels.h"

void Canvas::Mosaic(int cellWidth, int cellHeight, int id) {
  if (!pixels) return;
  if (cellWidth < 1 || cellHeight < 1) return;
  if (cellWidth == 1 && cellHeight == 1) return;
  if (width < 1 || height < 1) return;
  // A band of cellHeight rows is summed row by row into one accumulator per
  // cell, then written back row by row: each pixel is read once and written
  // once, whatever the cell size. The accumulators live on the stack, a
  // group of cells across at a time, so the mosaic is never refused.
  constexpr int kGroup = 64;
  // r, g, b and the count of opaque pixels (alpha not 0) of each cell.
  std::uint64_t sums[kGroup][4];
  BMM_Color_64 means[kGroup];
  const auto cellX = [&](std::int64_t c) { return static_cast<int>(std::min<std::int64_t>(width, c * cellWidth)); };
  const std::int64_t cols = (static_cast<std::int64_t>(width) + cellWidth - 1) / cellWidth;
  const zarn::Kernels& kernels = zarn::SimdKernels();
  for (std::int64_t top = 0; top < height; top += cellHeight) {
    const int y1 = static_cast<int>(std::min<std::int64_t>(height, top + cellHeight));
    for (std::int64_t first = 0; first < cols; first += kGroup) {
      const int count = static_cast<int>(std::min<std::int64_t>(kGroup, cols - first));
      std::memset(sums, 0, sizeof(sums));
      const int x0 = cellX(first);
      for (int y = static_cast<int>(top); y < y1; ++y) {
        const BMM_Color_64* p = pixels + static_cast<std::size_t>(y) * width + x0;
        kernels.opaqueSums(sums[0], reinterpret_cast<const std::uint16_t*>(p), cellX(first + count) - x0,
                           cellWidth);
      }
      for (int c = 0; c < count; ++c) {
        const std::uint64_t* s = sums[c];
        if (s[3] == 0) continue;
        means[c] =
            BMM_Color_64{static_cast<std::uint16_t>(s[0] / s[3]), static_cast<std::uint16_t>(s[1] / s[3]),
                         static_cast<std::uint16_t>(s[2] / s[3]), 65535};
      }
      for (int y = static_cast<int>(top); y < y1; ++y) {
        BMM_Color_64* p = pixels + static_cast<std::size_t>(y) * width;
        for (int c = 0; c < count; ++c) {
          // A cell with no opaque pixel has no mean and keeps its pixels.
          if (sums[c][3] == 0) continue;
          const BMM_Color_64 mean = means[c];
          const int x1 = cellX(first + c + 1);
          int x = cellX(first + c);
          if (id == -1) {
            for (; x < x1; ++x) p[x] = mean;
          } else {
            for (; x < x1; ++x)
              if (static_cast<std::int64_t>(ReadIdChannel(x, y)) == id) p[x] = mean;
          }
        }
      }
    }
  }
}
