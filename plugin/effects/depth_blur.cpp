#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "canvas/canvas.h"
#include "effects/window_means.h"
#include "kernels/kernels.h"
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
    // Entries on 16-byte boundaries, so that no vector load of one spans
    // two cache lines (the 32-bit allocator promises 8).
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

  // The ring as the depth-row kernel reads it; `height` is the picture's.
  zarn::SumRing Ring(int height) const {
    return zarn::SumRing{reinterpret_cast<const std::uint32_t*>(table_), slots_, width_, height, above_};
  }

 private:
  const BMM_Color_64* source_;
  int width_;
  int slots_ = 0;
  int built_ = 0;
  bool ready_ = false;
  void* block_ = nullptr;
  Entry* table_ = nullptr;
  double* above_ = nullptr;
};

// Asks for the cache lines of [p, p + bytes) ahead of their use.
inline void Prefetch(const void* p, std::size_t bytes) {
  const char* at = static_cast<const char*>(p);
  for (std::size_t b = 0; b < bytes; b += 64) __builtin_prefetch(at + b);
}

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
  const zarn::Kernels& kernels = zarn::SimdKernels();
  const zarn::SumRing sums = ring.Ring(height);
  for (int y = 0; y < height && !c.QueryAbort(y); ++y) {
    ring.Ensure(static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + cap + 1, height)));
    BMM_Color_64* row = c.pixels + static_cast<std::size_t>(y) * width;
    const float* depth = c.channel1 ? c.channel1 + static_cast<std::size_t>(y) * width : nullptr;
    rowRadii(y, depth, radii);
    // The next row's pixels and depths, and the source row its table row
    // needs, are asked for while this row is worked on.
    if (y + 1 < height) {
      const std::size_t bytes = static_cast<std::size_t>(width) * sizeof(BMM_Color_64);
      Prefetch(row + width, bytes);
      if (static_cast<std::int64_t>(y) + cap + 2 < height)
        Prefetch(c.sourcePixels + static_cast<std::size_t>(y + cap + 2) * width, bytes);
      if (depth) Prefetch(depth + width, static_cast<std::size_t>(width) * sizeof(float));
    }
    kernels.depthRow(sums, radii, y, Lanes(row));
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
  // and step = scale / range a normal float, in floats: the float quotient
  // q = |-z - focus| * step is within 4 * 2^-24 of the literal double one
  // relatively, so within 2^-10 of it below the cut at cap + 1/2. Where
  // q - 2^-8 and q + 2^-8 have the same whole part, that is the literal
  // radius; the other pixels (depths on a radius boundary) take the literal
  // quotient after the row.
  const double step = scale / static_cast<double>(range);
  const int w = width;
  const std::unique_ptr<int[], FreeDeleter> unsettled(
      static_cast<int*>(platform::Allocate((static_cast<std::size_t>(w) + 1) * sizeof(int))));
  const bool floatRadii = unsettled && cap >= 1 && cap < 4096 && step >= 0x1p-100 && step <= 0x1p100;
  const zarn::Kernels& kernels = zarn::SimdKernels();
  auto rowRadii = [&, w](int y, const float* depth, int* radii) {
    if (!depth || !floatRadii) {
      for (int x = 0; x < w; ++x) radii[x] = radiusAt(x, y, depth);
      return;
    }
    const int unsettledCount = kernels.depthRadii(depth, w, range, focus, static_cast<float>(step),
                                                  static_cast<float>(cap) + 0.5f, radii, unsettled.get());
    for (int i = 0; i < unsettledCount; ++i) {
      const int at = unsettled[i];
      const float z = depth[at] < 1e30f ? depth[at] : range;
      radii[at] = radiusOf.Literal(std::fabs(-static_cast<double>(z) - static_cast<double>(focus)));
    }
    if (id != -1)
      for (int x = 0; x < w; ++x)
        if (static_cast<std::int64_t>(ReadIdChannel(x, y)) != id) radii[x] = 0;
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

