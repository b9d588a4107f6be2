#include <algorithm>
#include <cmath>
#include <cstdint>

#include "canvas/arith.h"
#include "canvas/canvas.h"
#include "kernels/kernels.h"

int Canvas::EscapeCount(float cx, float cy, int maxIterations) const {
  int count = 0;
  zarn::kPlainKernels.mandelbrotSpan(&cx, cy, 1, maxIterations, &count);
  return count;
}

void Canvas::RenderMandelbrot(float x0, float y0, float x1, float y1, int maxIterations, int cols,
                              int rows) {
  if (!pixels || cols < 2 || rows < 2 || maxIterations < 1) return;
  // Grid points past the canvas are dropped by PlotGrey, so they are not
  // computed at all.
  const int shownRows = std::min(rows, height);
  const int shownCols = std::min(cols, width);
  const float max = static_cast<float>(maxIterations);
  const zarn::Kernels& kernels = zarn::SimdKernels();
  // A row is counted a span of columns at a time, the span's points side
  // by side in the kernel's lanes.
  constexpr int kSpan = 256;
  constexpr int kWholeFloats = 1 << 24;
  float cx[kSpan];
  int counts[kSpan];
  for (int i = 0; i < shownRows; ++i) {
    const float cy = (y1 - y0) * static_cast<float>(i) / static_cast<float>(rows - 1) + y0;
    for (int from = 0; from < shownCols; from += kSpan) {
      const int span = std::min(kSpan, shownCols - from);
      for (int s = 0; s < span; ++s)
        cx[s] = (x1 - x0) * static_cast<float>(from + s) / static_cast<float>(cols - 1) + x0;
      kernels.mandelbrotSpan(cx, cy, span, maxIterations, counts);
      // Below 2^24 a point's float coordinates are whole and inside, so
      // PlotGrey would store at the point's own pixel: it is stored there.
      BMM_Color_64* row =
          from + span <= kWholeFloats && i < kWholeFloats ? pixels + static_cast<std::size_t>(i) * width : nullptr;
      for (int s = 0; s < span; ++s) {
        const int k = counts[s];
        int v = 0;
        if (k < maxIterations) {
          v = zarn::TruncToInt32(std::floor((1.0f - static_cast<float>(k) / max) * 65535.0f));
        }
        if (row) {
          const auto g = static_cast<std::uint16_t>(v);
          row[from + s] = BMM_Color_64{g, g, g, 65535};
        } else {
          PlotGrey(static_cast<float>(from + s), static_cast<float>(i), v);
        }
      }
    }
  }
}

void Canvas::PlotGrey(float x, float y, int v) {
  const auto g = static_cast<std::uint16_t>(v);
  PlotColor(x, y, BMM_Color_64{g, g, g, 65535});
}
