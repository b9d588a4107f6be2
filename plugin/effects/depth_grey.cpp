/*
 * Renders the depth channel as grey. DepthRange finds the smallest and largest depth magnitude
 * below 1e20. DepthToGrey maps each depth linearly between those two, nearest to 65535 and
 * farthest to 0, and writes the grey to all four channels of the selected pixels.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "canvas/canvas.h"

int Canvas::DepthRange(const float* depth, float* min, float* max, float* span) const {
  // With no depth buffer, no pixels or no usable depth, these starting values give min 1e20, max 0
  // and a negative span.
  float lo = 1e20f;
  float hi = 0.0f;
  if (depth && pixels) {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < n; ++i) {
      const float a = std::fabs(depth[i]);
      if (a >= 1e20f) continue;
      if (lo > a) lo = a;
      if (hi < a) hi = a;
    }
  }
  if (min) *min = lo;
  if (max) *max = hi;
  if (span) *span = hi - lo;
  // Always returns 1, whatever was found.
  return 1;
}

void Canvas::DepthToGrey(int id) {
  if (!pixels || !channel1) return;
  float min = 0.0f, max = 0.0f, span = 0.0f;
  DepthRange(channel1, &min, &max, &span);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float z = channel1[static_cast<std::size_t>(y) * width + x];
      std::uint16_t v = 0;
      if (!(z < 1e30f) || !(std::fabs(z) < 1e20f)) {
        v = 0;  // no depth (NaN included): transparent black
      } else if (span == 0.0f) {
        v = 65535;  // one depth for the whole picture: all nearest
      } else {
        // Example: min 10, span 40 and z = -30 give (30 - 10) / 40 = 0.5, so g = 32767.5, stored
        // as 32767.
        const double g = static_cast<double>(1.0f - (-z - min) / span) * 65535.0;
        // Depths above zero come out beyond the nearest: held at 65535.
        v = g >= 65535.0 ? 65535 : g <= 0.0 ? 0 : static_cast<std::uint16_t>(g);
      }
      if (id == -1 || static_cast<std::int64_t>(ReadIdChannel(x, y)) == id)
        pixels[static_cast<std::size_t>(y) * width + x] = BMM_Color_64{v, v, v, v};
    }
  }
}
