#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "canvas/canvas.h"
#include "platform/memory.h"

namespace {

// c - grey lies in -65535 ... 65535.
constexpr int kSpan = 65535;

// trunc((c - grey) * percent / 100) for every difference, worked in 64 bits
// so no percent overflows. Entries beyond +-65535 are cut to it: grey lies
// in 0 ... 65535, so grey plus the cut entry clamps to the same channel.
// The table replaces three multiplications and signed divisions a pixel by
// three loads.
void FillSteps(std::int32_t* steps, std::int64_t percent) {
  // Truncation toward zero and the cut are both odd: one half gives the other.
  for (std::int64_t d = 0; d <= kSpan; ++d) {
    const auto v = static_cast<std::int32_t>(std::clamp<std::int64_t>(d * percent / 100, -kSpan, kSpan));
    steps[kSpan + d] = v;
    steps[kSpan - d] = -v;
  }
}

// The step for one difference, from the table (mid points at the entry for
// a difference of 0).
struct TableSteps {
  const std::int32_t* mid;
  std::int32_t operator()(std::int32_t d) const { return mid[static_cast<std::ptrdiff_t>(d)]; }
};

// The same steps worked out a pixel at a time, for when the table's memory
// cannot be had: slower, never refused.
struct DirectSteps {
  std::int64_t percent;
  std::int32_t operator()(std::int32_t d) const {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(d * percent / 100, -kSpan, kSpan));
  }
};

// For percent 0 ... 100 the result lies between c and grey and needs no
// clamp.
template <bool Clamp, class Steps>
inline std::uint16_t Channel(std::int32_t grey, std::int32_t c, Steps step) {
  const std::int32_t v = grey + step(c - grey);
  return static_cast<std::uint16_t>(Clamp ? std::clamp(v, 0, 65535) : v);
}

template <bool Clamp, class Steps>
inline void Saturate(BMM_Color_64& p, Steps step) {
  // Unsigned: the weighted sum is at most 6553500, and the division by a
  // constant becomes a multiplication.
  const auto grey = static_cast<std::int32_t>((59u * p.g + 11u * p.b + 30u * p.r) / 100u);
  p.r = Channel<Clamp>(grey, p.r, step);
  p.g = Channel<Clamp>(grey, p.g, step);
  p.b = Channel<Clamp>(grey, p.b, step);
}

template <bool Clamp, class Steps>
void SaturateAll(BMM_Color_64* pixels, std::size_t count, Steps step) {
  for (std::size_t i = 0; i < count; ++i) Saturate<Clamp>(pixels[i], step);
}

template <class Steps>
void SaturateCanvas(Canvas& canvas, int percent, int id, Steps step) {
  if (id == -1) {
    const std::size_t count = static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height);
    if (percent >= 0 && percent <= 100) SaturateAll<false>(canvas.pixels, count, step);
    else SaturateAll<true>(canvas.pixels, count, step);
    return;
  }
  for (int y = 0; y < canvas.height; ++y) {
    BMM_Color_64* row = canvas.pixels + static_cast<std::size_t>(y) * canvas.width;
    for (int x = 0; x < canvas.width; ++x)
      if (static_cast<std::int64_t>(canvas.ReadIdChannel(x, y)) == id) Saturate<true>(row[x], step);
  }
}

}  // namespace

void Canvas::AdjustSaturation(int percent, int id) {
  if (!pixels || width < 1 || height < 1) return;
  auto* steps = static_cast<std::int32_t*>(platform::Allocate((2 * kSpan + 1) * sizeof(std::int32_t)));
  if (!steps) {
    SaturateCanvas(*this, percent, id, DirectSteps{percent});
    return;
  }
  FillSteps(steps, percent);
  SaturateCanvas(*this, percent, id, TableSteps{steps + kSpan});
  std::free(steps);
}
