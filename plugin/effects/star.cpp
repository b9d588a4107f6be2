#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "canvas/arith.h"
#include "canvas/canvas.h"
#include "hostsdk/util.h"
#include "kernels/kernels.h"
#include "platform/memory.h"

namespace {

static_assert(std::int64_t{Canvas::kMaxStarRadius} * Canvas::kMaxStarRadius <= INT32_MAX,
              "a star's radius squared is a 32-bit product");

bool StarArguments(int radius, int rays) {
  return radius >= 1 && radius <= Canvas::kMaxStarRadius && rays >= 1 && rays <= Canvas::kMaxStarRays;
}

inline void Rotate(double c, double s, float& x, float& y) {
  const float cx = static_cast<float>(c * x);
  const float sx = static_cast<float>(s * x);
  const float nx = static_cast<float>(static_cast<double>(cx) - s * y);
  const float ny = static_cast<float>(static_cast<double>(sx) + c * y);
  x = nx;
  y = ny;
}

// cos and sin of each spike's angle, in spike order. A spike whose angle is
// not finite covers no pixel and is left out, which keeps the order of the
// others. Without memory for the table each query works them out again, with
// the same values: a star is never refused.
struct SpikeTable {
  double* cs = nullptr;  // cos, sin pairs; null when memory was short
  int count = 0;
  int rays;
  float startDegrees;
  SpikeTable(int rays_, float startDegrees_) : rays(rays_), startDegrees(startDegrees_) {
    cs = static_cast<double*>(platform::Allocate(static_cast<std::size_t>(rays) * 2 * sizeof(double)));
    if (!cs) return;
    for (int k = 0; k < rays; ++k)
      if (Spike(k, cs[2 * count], cs[2 * count + 1])) ++count;
  }
  // cos and sin of spike k; false when its angle is not finite.
  bool Spike(int k, double& c, double& s) const {
    const float step = 360.0f / static_cast<float>(rays);
    const float a = zarn::DegToRad(static_cast<float>(k) * step + startDegrees);
    if (!std::isfinite(a)) return false;
    c = std::cos(static_cast<double>(a));
    s = std::sin(static_cast<double>(a));
    return true;
  }
  // True at the first spike, in order, for which covers(cos, sin) holds.
  template <class Covers>
  bool Any(Covers covers) const {
    if (cs) {
      for (int k = 0; k < count; ++k)
        if (covers(cs[2 * k], cs[2 * k + 1])) return true;
      return false;
    }
    double c = 0.0, s = 0.0;
    for (int k = 0; k < rays; ++k)
      if (Spike(k, c, s) && covers(c, s)) return true;
    return false;
  }
  ~SpikeTable() { std::free(cs); }
  SpikeTable(const SpikeTable&) = delete;
  SpikeTable& operator=(const SpikeTable&) = delete;
};

// The weight the first spike covering the offset (dx, dy) = centre - pixel
// gives it; false when none does.
bool OffsetWeight(int dx, int dy, const SpikeTable& spikes, int radius, float r2, float& w) {
  // A spike lies within sqrt(radius^2 + 1) of the centre and rotation keeps
  // lengths to a few float steps, so farther pixels need no test.
  const std::int64_t reach = static_cast<std::int64_t>(radius) + 2;
  if (static_cast<std::int64_t>(dx) * dx + static_cast<std::int64_t>(dy) * dy > reach * reach)
    return false;
  const float length = static_cast<float>(radius);
  return spikes.Any([&](double c, double s) {
    float x = static_cast<float>(dx);
    float y = static_cast<float>(dy);
    Rotate(c, s, x, y);
    if (!InSpike(x, y, length)) return false;
    const float o = (r2 - (y * y + x * x)) / r2;
    const float t = (2.0f - o) * o * o;
    w = t * t;
    return true;
  });
}

inline std::uint16_t AddClamped(std::uint16_t p, std::uint16_t c, float w) {
  const auto add = static_cast<std::uint16_t>(zarn::TruncToInt32(static_cast<float>(c) * w));
  const int sum = static_cast<int>(add) + p;
  return static_cast<std::uint16_t>(sum >= 65535 ? 65535 : sum);
}

inline void AddLight(BMM_Color_64& p, BMM_Color_64 colour, float w) {
  p.r = AddClamped(p.r, colour.r, w);
  p.g = AddClamped(p.g, colour.g, w);
  p.b = AddClamped(p.b, colour.b, w);
  p.a = AddClamped(p.a, colour.a, w);
}

bool SameColour(const BMM_Color_64& a, const BMM_Color_64& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The lit offsets (pixel - centre) of one star, worked out once for all the
// stars of a Sparkle: offsets are kept only as far as the canvas reaches, in
// order across, and grouped by row so rows off the canvas are skipped whole.
// The light each gives is kept for the last star colour, which is every
// star's where the colour is given.
struct Stencil {
  using Tap = zarn::StarTap;
  Tap* taps = nullptr;
  std::size_t* rowStart = nullptr;  // rows oy0 ... oy1, plus the end
  std::uint16_t* adds = nullptr;    // four channels a tap
  int ox0 = 0;
  int ox1 = -1;
  int oy0 = 0;
  int oy1 = -1;
  bool lit = false;
  BMM_Color_64 litColour{0, 0, 0, 0};

  // The offsets with their light for a star of `colour`.
  zarn::StarStencil LitFor(const BMM_Color_64& colour, const zarn::Kernels& kernels) {
    if (!lit || !SameColour(colour, litColour)) {
      kernels.starLight(taps, rowStart[oy1 - oy0 + 1], reinterpret_cast<const std::uint16_t*>(&colour), adds);
      lit = true;
      litColour = colour;
    }
    return zarn::StarStencil{taps, rowStart, adds, oy0, oy1, ox0, ox1};
  }

  bool Build(const SpikeTable& spikes, int radius, int width, int height) {
    ox0 = -std::min(radius, width - 1);
    ox1 = std::min(radius - 1, width - 1);
    oy0 = -std::min(radius, height - 1);
    oy1 = std::min(radius - 1, height - 1);
    const std::size_t rows = static_cast<std::size_t>(oy1 - oy0 + 1);
    const std::size_t cols = static_cast<std::size_t>(ox1 - ox0 + 1);
    rowStart = static_cast<std::size_t*>(platform::Allocate((rows + 1) * sizeof(std::size_t)));
    taps = static_cast<Tap*>(platform::Allocate(rows * cols * sizeof(Tap)));
    if (!rowStart || !taps) return false;
    const float r2 = static_cast<float>(radius * radius);
    std::size_t n = 0;
    for (int oy = oy0; oy <= oy1; ++oy) {
      rowStart[oy - oy0] = n;
      for (int ox = ox0; ox <= ox1; ++ox) {
        float w = 0.0f;
        if (OffsetWeight(-ox, -oy, spikes, radius, r2, w)) taps[n++] = Tap{ox, w};
      }
    }
    rowStart[rows] = n;
    adds = static_cast<std::uint16_t*>(platform::Allocate((n + 1) * 4 * sizeof(std::uint16_t)));
    return adds != nullptr;
  }
  ~Stencil() {
    std::free(taps);
    std::free(rowStart);
    std::free(adds);
  }
};

}  // namespace

void RotatePoint(float* x, float* y, float radians) {
  if (!x || !y) return;
  Rotate(std::cos(static_cast<double>(radians)), std::sin(static_cast<double>(radians)), *x, *y);
}

int InSpike(float x, float y, float length) {
  if (y < 0.0f) return 0;
  if (y > length) return 0;
  if (x < 0.0f) return y <= length * x + length ? 1 : 0;
  if (x == 0.0f) return y == y ? 1 : 0;
  if (x > 0.0f) return y <= length - length * x ? 1 : 0;
  return 0;  // NaN
}

void Canvas::DrawStar(int cx, int cy, BMM_Color_64 colour, int radius, int rays,
                      float startDegrees) {
  if (!pixels || width < 1 || height < 1 || !StarArguments(radius, rays)) return;
  // The square cy - radius ... cy + radius - 1 (and likewise across), cut
  // to the canvas; 64 bits so centres near the int limits cannot overflow.
  const std::int64_t y0 = std::max<std::int64_t>(static_cast<std::int64_t>(cy) - radius, 0);
  const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(cy) + radius, height);
  const std::int64_t x0 = std::max<std::int64_t>(static_cast<std::int64_t>(cx) - radius, 0);
  const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(cx) + radius, width);
  if (y0 >= y1 || x0 >= x1) return;
  const SpikeTable spikes(rays, startDegrees);
  const float r2 = static_cast<float>(radius * radius);
  for (std::int64_t py = y0; py < y1; ++py) {
    BMM_Color_64* row = pixels + static_cast<std::size_t>(py) * width;
    for (std::int64_t px = x0; px < x1; ++px) {
      float w = 0.0f;
      if (OffsetWeight(static_cast<int>(cx - px), static_cast<int>(cy - py), spikes, radius, r2, w))
        AddLight(row[px], colour, w);
    }
  }
}

void SourceCanvas::Sparkle(int id, int useColour, BMM_Color_64 colour, int radius, int threshold,
                           int rays, float startDegrees) {
  if (!pixels) return;
  aborted = 0;
  const bool drawable = StarArguments(radius, rays);
  // Worked out at the first star, so a picture without one costs no table.
  SpikeTable* spikes = nullptr;
  Stencil* stencil = nullptr;
  bool stencilTried = false;
  const zarn::Kernels& kernels = zarn::SimdKernels();
  // The host's value of the last colour asked about: neighbouring pixels
  // often share their high bytes, and the answer depends on them alone.
  bool asked = false;
  std::uint64_t askedBytes = 0;
  int askedValue = 0;
  // The row's stars of one colour, lit together once the row is scanned
  // (or the colour changes): their light lands on the working picture and
  // the scan reads the source, and held sums do not depend on the order.
  constexpr std::size_t kBatch = 64;
  int batch[kBatch];
  std::size_t batched = 0;
  BMM_Color_64 batchColour{0, 0, 0, 0};
  const auto light = [&](int y) {
    if (batched == 0) return;
    kernels.addStars(reinterpret_cast<std::uint16_t*>(pixels), width, height, batch, batched, y,
                     stencil->LitFor(batchColour, kernels));
    batched = 0;
  };
  for (int y = 0; y < height; ++y) {
    if (QueryAbort(y)) break;
    if (!drawable) continue;
    const BMM_Color_64* source = sourcePixels + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      if (id != -1 && static_cast<std::int64_t>(ReadIdChannel(x, y)) != id) continue;
      const BMM_Color_64 s = source[x];
      // The high bytes of r, g and b, in place.
      static_assert(std::endian::native == std::endian::little, "r is the word's low lane");
      std::uint64_t bytes;
      std::memcpy(&bytes, &s, sizeof(bytes));
      bytes &= 0x0000FF00FF00FF00ull;
      if (!asked || bytes != askedBytes) {
        const std::uint32_t rgb = static_cast<std::uint32_t>(s.r >> 8) |
                                  static_cast<std::uint32_t>(s.g >> 8) << 8 |
                                  static_cast<std::uint32_t>(s.b >> 8) << 16;
        askedValue = 0;
        RGBtoHSV(rgb, nullptr, nullptr, &askedValue);
        asked = true;
        askedBytes = bytes;
      }
      if (askedValue < threshold) continue;
      const BMM_Color_64 starColour = useColour == 1 ? colour : s;
      if (!stencilTried) {
        stencilTried = true;
        spikes = new (std::nothrow) SpikeTable(rays, startDegrees);
        if (spikes) {
          stencil = new (std::nothrow) Stencil;
          if (stencil && !stencil->Build(*spikes, radius, width, height)) {
            delete stencil;
            stencil = nullptr;
          }
        }
      }
      if (!stencil) {
        // No room for the table: each star works out its own offsets.
        DrawStar(x, y, starColour, radius, rays, startDegrees);
        continue;
      }
      if (batched == kBatch || (batched > 0 && !SameColour(starColour, batchColour))) light(y);
      batch[batched++] = x;
      batchColour = starColour;
    }
    light(y);
  }
  delete stencil;
  delete spikes;
}
