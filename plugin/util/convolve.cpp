#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>


#include "canvas/canvas.h"
#include "filter/filter_base.h"
#include "kernels/kernels.h"
#include "platform/memory.h"

namespace {

// Sums beyond this magnitude clamp to the same end of 0..65535 whatever the
// divisor and bias (|v| / (2^31 - 1) still exceeds 2^31 + 65535), and adding
// a bias to them cannot leave 64 bits.
constexpr std::int64_t kSumBound = (std::int64_t{1} << 62) + (std::int64_t{1} << 61);

// Exact 128-bit sum, for kernels so large that 64 bits might not hold it.
struct WideSum {
  std::uint64_t lo = 0;
  std::int64_t hi = 0;

  WideSum& operator+=(std::int64_t p) {
    const std::uint64_t old = lo;
    lo += static_cast<std::uint64_t>(p);
    hi += (p < 0 ? -1 : 0) + (lo < old ? 1 : 0);
    return *this;
  }
};

std::int64_t Bounded(std::int64_t v) { return std::clamp(v, -kSumBound, kSumBound); }
std::int64_t Bounded(std::int32_t v) { return v; }

std::int64_t Bounded(const WideSum& s) {
  const bool fits =
      (s.hi == 0 && s.lo < (std::uint64_t{1} << 63)) || (s.hi == -1 && s.lo >= (std::uint64_t{1} << 63));
  if (fits) return Bounded(static_cast<std::int64_t>(s.lo));
  return s.hi < 0 ? -kSumBound : kSumBound;
}

std::uint16_t Finish(std::int64_t v, int divisor, int bias, int invert) {
  if (divisor > 1) v /= divisor;
  v += bias;
  v = std::clamp<std::int64_t>(v, 0, 65535);
  if (invert == 1) v = 65535 - v;
  return static_cast<std::uint16_t>(v);
}

// Products are formed in the sum's own width, or in 64 bits for the wide sum.
template <typename Sum>
using Product = std::conditional_t<std::is_same_v<Sum, std::int32_t>, std::int32_t, std::int64_t>;

// A non-zero coefficient and the source row it reads for the current
// output row; column x reads column x + dx.
struct Tap {
  std::int32_t k;
  std::int64_t dx;
  const std::uint16_t* row;
};

// Adds one tap over the columns [from, to) that it reaches. The channels are
// summed as a flat run of 4 lanes per pixel (alpha's lane is summed and
// dropped), which keeps the loop free of branches.
template <typename Sum>
void AddTap(const Tap& t, std::int64_t from, std::int64_t to, std::int64_t w, Sum* sums) {
  from = std::max<std::int64_t>(from, -t.dx);
  to = std::min<std::int64_t>(to, w - t.dx);
  if (from >= to) return;
  const std::uint16_t* s = t.row + (from + t.dx) * 4;
  Sum* d = sums + from * 4;
  if constexpr (std::is_same_v<Sum, std::int32_t>) {
    // Modulo 2^32: the true sum fits 32 bits, so the wrapped one equals it.
    zarn::SimdKernels().tapRow(reinterpret_cast<std::uint32_t*>(d), s, static_cast<int>(to - from),
                               static_cast<std::uint32_t>(t.k));
    return;
  }
  const auto k = static_cast<Product<Sum>>(t.k);
  const auto n = static_cast<std::size_t>(to - from) * 4;
  for (std::size_t i = 0; i < n; ++i) d[i] += k * static_cast<Product<Sum>>(s[i]);
}

// Three taps at once over columns they all reach: a third of the passes
// over the sums.
template <typename Sum>
void AddTaps3(const Tap& a, const Tap& b, const Tap& c, std::int64_t from, std::int64_t to, Sum* sums) {
  using P = Product<Sum>;
  const auto ka = static_cast<P>(a.k), kb = static_cast<P>(b.k), kc = static_cast<P>(c.k);
  const std::uint16_t* sa = a.row + (from + a.dx) * 4;
  const std::uint16_t* sb = b.row + (from + b.dx) * 4;
  const std::uint16_t* sc = c.row + (from + c.dx) * 4;
  Sum* d = sums + from * 4;
  const auto n = static_cast<std::size_t>(to - from) * 4;
  for (std::size_t i = 0; i < n; ++i)
    d[i] += ka * static_cast<P>(sa[i]) + kb * static_cast<P>(sb[i]) + kc * static_cast<P>(sc[i]);
}

// One output row: every non-zero coefficient of the clipped window over the
// columns it reaches, then divided, biased, clamped and inverted per
// channel, alpha from the copy.
template <typename Sum>
void ConvolveRow(const BMM_Color_64* copy, int w, int h, int y, const std::int32_t* kernel, std::int64_t size,
                 std::int64_t half, Sum* sums, Tap* taps, int divisor, int bias, int invert,
                 BMM_Color_64* out) {
  std::fill(sums, sums + static_cast<std::size_t>(w) * 4, Sum{});
  const std::int64_t dyLo = std::max<std::int64_t>(-half, -y);
  const std::int64_t dyHi = std::min<std::int64_t>(half, h - 1 - y);
  const std::int64_t reach = std::min<std::int64_t>(half, w - 1);
  std::size_t count = 0;
  for (std::int64_t dy = dyLo; dy <= dyHi; ++dy) {
    const auto* src = reinterpret_cast<const std::uint16_t*>(copy + static_cast<std::size_t>(y + dy) * w);
    const std::int32_t* krow = kernel + static_cast<std::size_t>((dy + half) * size + half);
    for (std::int64_t dx = -reach; dx <= reach; ++dx)
      if (krow[dx] != 0) taps[count++] = Tap{krow[dx], dx, src};
  }
  // Columns every tap reaches take the taps three at a time; the border
  // columns, where the window is cut, one tap at a time.
  const std::int64_t inLo = reach;
  const std::int64_t inHi = w - reach;
  if (std::is_same_v<Sum, WideSum> || inLo >= inHi) {
    for (std::size_t t = 0; t < count; ++t) AddTap(taps[t], 0, w, w, sums);
  } else {
    std::size_t t = 0;
    // 32-bit sums take one tap a pass through the kernel table.
    if constexpr (!std::is_same_v<Sum, std::int32_t>)
      for (; t + 3 <= count; t += 3) AddTaps3(taps[t], taps[t + 1], taps[t + 2], inLo, inHi, sums);
    for (; t < count; ++t) AddTap(taps[t], inLo, inHi, w, sums);
    for (t = 0; t < count; ++t) {
      AddTap(taps[t], 0, inLo, w, sums);
      AddTap(taps[t], inHi, w, w, sums);
    }
  }
  const BMM_Color_64* alpha = copy + static_cast<std::size_t>(y) * w;
  if constexpr (std::is_same_v<Sum, std::int32_t>) {
    zarn::SimdKernels().finishRow(sums, w, divisor, bias, invert == 1,
                                  reinterpret_cast<const std::uint16_t*>(alpha),
                                  reinterpret_cast<std::uint16_t*>(out));
    return;
  }
  for (int x = 0; x < w; ++x) {
    const Sum* p = sums + static_cast<std::size_t>(x) * 4;
    out[x].r = Finish(Bounded(p[0]), divisor, bias, invert);
    out[x].g = Finish(Bounded(p[1]), divisor, bias, invert);
    out[x].b = Finish(Bounded(p[2]), divisor, bias, invert);
    out[x].a = alpha[x].a;
  }
}

// Whether a kernel can take the paired-tap row below: every coefficient the
// window reaches fits a signed 16-bit lane whole (-32768 is left out, as two
// of its products would leave 32 bits), and the bias added to any sum, with
// the shift by 32768 the packing uses, stays inside 32 bits.
bool PairedTapsFit(const std::int32_t* kernel, std::int64_t size, std::int64_t reachY, std::int64_t reachX,
                   std::uint64_t absSum, int bias) {
  const std::int64_t half = size / 2;
  for (std::int64_t dy = -reachY; dy <= reachY; ++dy)
    for (std::int64_t dx = -reachX; dx <= reachX; ++dx) {
      const std::int32_t k = kernel[static_cast<std::size_t>((dy + half) * size + (dx + half))];
      if (k < -32767 || k > 32767) return false;
    }
  const std::int64_t magnitude = static_cast<std::int64_t>(absSum) * 65535;
  const std::int64_t b = bias;
  return magnitude + (b < 0 ? -b : b) + 32768 <= INT32_MAX;
}

// One output row for kernels that PairedTapsFit: the pixels whose window is
// whole take the taps two at a time through the paired-span kernel; the
// columns the window is cut at, and rows with fewer than four whole
// windows, are summed one pixel at a time.
void ConvolveRowPaired(const BMM_Color_64* copy, int w, int h, int y, const std::int32_t* kernel,
                       std::int64_t size, std::int64_t half, Tap* taps, zarn::TapPair* pairList, int divisor,
                       int bias, int invert, BMM_Color_64* out) {
  const std::int64_t dyLo = std::max<std::int64_t>(-half, -y);
  const std::int64_t dyHi = std::min<std::int64_t>(half, h - 1 - y);
  const std::int64_t reach = std::min<std::int64_t>(half, w - 1);
  std::size_t count = 0;
  std::int64_t kSum = 0;
  for (std::int64_t dy = dyLo; dy <= dyHi; ++dy) {
    const auto* src = reinterpret_cast<const std::uint16_t*>(copy + static_cast<std::size_t>(y + dy) * w);
    const std::int32_t* krow = kernel + static_cast<std::size_t>((dy + half) * size + half);
    for (std::int64_t dx = -reach; dx <= reach; ++dx)
      if (krow[dx] != 0) {
        taps[count++] = Tap{krow[dx], dx, src};
        kSum += krow[dx];
      }
  }
  // An odd tap out is paired with a zero one.
  if (count % 2 == 1) taps[count] = Tap{0, taps[count - 1].dx, taps[count - 1].row};
  const std::size_t pairs = (count + 1) / 2;
  const BMM_Color_64* alpha = copy + static_cast<std::size_t>(y) * w;

  // The cut columns: the clipped window, one pixel at a time.
  auto single = [&](std::int64_t x) {
    std::int64_t sum[3] = {0, 0, 0};
    for (std::size_t t = 0; t < count; ++t) {
      const std::int64_t sx = x + taps[t].dx;
      if (sx < 0 || sx >= w) continue;
      const std::uint16_t* p = taps[t].row + sx * 4;
      for (int c = 0; c < 3; ++c) sum[c] += static_cast<std::int64_t>(taps[t].k) * p[c];
    }
    out[x].r = Finish(sum[0], divisor, bias, invert);
    out[x].g = Finish(sum[1], divisor, bias, invert);
    out[x].b = Finish(sum[2], divisor, bias, invert);
    out[x].a = alpha[x].a;
  };

  const std::int64_t inLo = reach;
  const std::int64_t inHi = std::max<std::int64_t>(w - reach, inLo);
  std::int64_t x = 0;
  for (; x < inLo; ++x) single(x);
  if (inHi - inLo >= 4) {
    for (std::size_t p = 0; p < pairs; ++p) {
      const Tap& a = taps[2 * p];
      const Tap& b = taps[2 * p + 1];
      const auto k = static_cast<std::int32_t>((static_cast<std::uint32_t>(b.k) << 16) |
                                               (static_cast<std::uint32_t>(a.k) & 0xFFFFu));
      pairList[p] = zarn::TapPair{a.row + (inLo + a.dx) * 4, b.row + (inLo + b.dx) * 4, k};
    }
    const auto back = static_cast<std::int32_t>(static_cast<std::uint32_t>(kSum) * 32768u);
    zarn::SimdKernels().pairedSpan(pairList, static_cast<int>(pairs), static_cast<int>(inHi - inLo), back,
                                   divisor, bias, invert == 1,
                                   reinterpret_cast<const std::uint16_t*>(alpha + inLo),
                                   reinterpret_cast<std::uint16_t*>(out + inLo));
    x = inHi;
  }
  for (; x < w; ++x) single(x);
}

// Reports row y of h and answers whether to go on.
bool Proceed(HWND window, int y, int h) {
  if (!window) return true;
  std::int32_t aborted = 0;
  SendMessageA(window, CANVAS_PROGRESS, static_cast<WPARAM>(y), static_cast<LPARAM>(h - 1));
  SendMessageA(window, CANVAS_QUERY_ABORT, 0, reinterpret_cast<LPARAM>(&aborted));
  return aborted == 0;
}

template <typename Sum>
int ConvolveRows(Bitmap& bitmap, HWND window, const BMM_Color_64* copy, int w, int h,
                 const std::int32_t* kernel, int size, int divisor, int bias, int invert, bool paired,
                 BMM_Color_64* row) {
  const std::int64_t half = size / 2;
  // Taps of the largest clipped window.
  const std::int64_t reachY = std::min<std::int64_t>(half, h > 0 ? h - 1 : 0);
  const std::int64_t reachX = std::min<std::int64_t>(half, w > 0 ? w - 1 : 0);
  const auto tapCount = static_cast<std::size_t>((2 * reachY + 1) * (2 * reachX + 1));
  auto* sums = static_cast<Sum*>(platform::Allocate(static_cast<std::size_t>(w ? w : 1) * 4 * sizeof(Sum)));
  // One more for the zero tap an odd count is paired with.
  auto* taps = static_cast<Tap*>(platform::Allocate((tapCount + 1) * sizeof(Tap)));
  auto* pairList =
      static_cast<zarn::TapPair*>(platform::Allocate((paired ? tapCount / 2 + 1 : 1) * sizeof(zarn::TapPair)));
  if (!sums || !taps || !pairList) {
    std::free(sums);
    std::free(taps);
    std::free(pairList);
    return 0;
  }
  int result = 1;
  for (int y = 0; y < h; ++y) {
    if (!Proceed(window, y, h)) {
      result = 0;
      break;
    }
    if (paired)
      ConvolveRowPaired(copy, w, h, y, kernel, size, half, taps, pairList, divisor, bias, invert, row);
    else
      ConvolveRow(copy, w, h, y, kernel, size, half, sums, taps, divisor, bias, invert, row);
    if (bitmap.PutPixels(0, y, w, row) != 1) {
      result = 0;
      break;
    }
  }
  std::free(pairList);
  std::free(taps);
  std::free(sums);
  return result;
}

// A 32-bit kernel whose window is mostly one value: `common` times the
// window's box sum, which sliding column sums and a running sum along the
// row give whatever its size, plus the other coefficients less `common`,
// tap by tap. Every step is modulo 2^32; the true sum fits 32 bits, so the
// wrapped one equals it.
struct BoxPlan {
  std::int32_t common = 0;
  std::size_t others = 0;  // coefficients of the window that differ from it
};

BoxPlan PlanBox(const std::int32_t* kernel, std::int64_t size, std::int64_t reachY, std::int64_t reachX) {
  const std::int64_t half = size / 2;
  auto at = [&](std::int64_t dy, std::int64_t dx) {
    return kernel[static_cast<std::size_t>((dy + half) * size + (dx + half))];
  };
  // The commonest non-zero value, by a majority vote and a count of it.
  BoxPlan plan;
  std::int64_t votes = 0;
  for (std::int64_t dy = -reachY; dy <= reachY; ++dy)
    for (std::int64_t dx = -reachX; dx <= reachX; ++dx) {
      const std::int32_t k = at(dy, dx);
      if (k == 0) continue;
      if (votes == 0) plan.common = k;
      votes += k == plan.common ? 1 : -1;
    }
  for (std::int64_t dy = -reachY; dy <= reachY; ++dy)
    for (std::int64_t dx = -reachX; dx <= reachX; ++dx) plan.others += at(dy, dx) != plan.common;
  return plan;
}

struct BoxTap {
  std::int64_t dx, dy;
  std::uint32_t weight;
};

int ConvolveRowsBox(Bitmap& bitmap, HWND window, const BMM_Color_64* copy, int w, int h,
                    const std::int32_t* kernel, int size, const BoxPlan& plan, int divisor, int bias, int invert,
                    BMM_Color_64* row) {
  const std::int64_t half = size / 2;
  const int reachY = static_cast<int>(std::min<std::int64_t>(half, h > 0 ? h - 1 : 0));
  const int reachX = static_cast<int>(std::min<std::int64_t>(half, w > 0 ? w - 1 : 0));
  const std::size_t lanes = static_cast<std::size_t>(w ? w : 1) * 4;
  auto* columns = static_cast<std::uint32_t*>(platform::AllocateZeroed(lanes, sizeof(std::uint32_t)));
  auto* sums = static_cast<std::uint32_t*>(platform::Allocate(lanes * sizeof(std::uint32_t)));
  auto* others = static_cast<BoxTap*>(platform::Allocate((plan.others + 1) * sizeof(BoxTap)));
  int result = columns && sums && others ? 1 : 0;
  std::size_t count = 0;
  for (std::int64_t dy = -reachY; dy <= reachY && result; ++dy)
    for (std::int64_t dx = -reachX; dx <= reachX; ++dx) {
      const std::int32_t k = kernel[static_cast<std::size_t>((dy + half) * size + (dx + half))];
      if (k != plan.common)
        others[count++] =
            BoxTap{dx, dy, static_cast<std::uint32_t>(k) - static_cast<std::uint32_t>(plan.common)};
    }
  const zarn::Kernels& kernels = zarn::SimdKernels();
  auto lanesOf = [](const BMM_Color_64* p) { return reinterpret_cast<const std::uint16_t*>(p); };
  int top = 0, bottom = 0;  // source rows [top, bottom) are in the column sums
  for (int y = 0; y < h && result; ++y) {
    if (!Proceed(window, y, h)) {
      result = 0;
      break;
    }
    const int y0 = std::max(y - reachY, 0);
    const int y1 = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + reachY + 1, h));
    while (bottom < y1 || top < y0) {
      const BMM_Color_64* in = bottom < y1 ? copy + static_cast<std::size_t>(bottom++) * w : nullptr;
      const BMM_Color_64* out = top < y0 ? copy + static_cast<std::size_t>(top++) * w : nullptr;
      kernels.columnSlide(columns, lanesOf(in), lanesOf(out), w);
    }
    kernels.boxRow(sums, columns, w, reachX, static_cast<std::uint32_t>(plan.common));
    for (std::size_t t = 0; t < count; ++t) {
      const BoxTap& tap = others[t];
      const std::int64_t sy = y + tap.dy;
      if (sy < 0 || sy >= h) continue;
      const std::int64_t from = std::max<std::int64_t>(0, -tap.dx);
      const std::int64_t to = std::min<std::int64_t>(w, w - tap.dx);
      if (from >= to) continue;
      kernels.tapRow(sums + from * 4, lanesOf(copy + static_cast<std::size_t>(sy) * w + from + tap.dx),
                     static_cast<int>(to - from), tap.weight);
    }
    kernels.finishRow(reinterpret_cast<const std::int32_t*>(sums), w, divisor, bias, invert == 1,
                      lanesOf(copy + static_cast<std::size_t>(y) * w), reinterpret_cast<std::uint16_t*>(row));
    if (bitmap.PutPixels(0, y, w, row) != 1) result = 0;
  }
  std::free(others);
  std::free(sums);
  std::free(columns);
  return result;
}

}  // namespace

int FilterBase::Convolve(HWND window, const std::int32_t* kernel, int size, int divisor, int bias,
                         int invert) {
  Bitmap* bitmap = Source();
  if (!bitmap || !kernel || size < 1 || size % 2 == 0) return 0;
  const int w = bitmap->Width();
  const int h = bitmap->Height();
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // Not zero-filled: every row is fetched into it, or the call ends.
  if (n > SIZE_MAX / sizeof(BMM_Color_64)) return 0;
  auto* copy = static_cast<BMM_Color_64*>(platform::Allocate((n ? n : 1) * sizeof(BMM_Color_64)));
  if (!copy) return 0;
  auto* row = static_cast<BMM_Color_64*>(platform::AllocateZeroed(w ? w : 1, sizeof(BMM_Color_64)));
  if (!row) {
    std::free(copy);
    return 0;
  }
  // Each row is fetched once: the copy is all the rows need, and every
  // channel of the row buffer is written before it goes back.
  for (int y = 0; y < h; ++y) {
    if (bitmap->FetchRow(0, y, w, copy + static_cast<std::size_t>(y) * w) != 1) {
      std::free(row);
      std::free(copy);
      return 0;
    }
  }
  // The largest sum any pixel can reach, from the coefficients the clipped
  // window can touch, picks the narrowest exact sum: 32 bits where the
  // kernel cannot leave them (the usual case, and the fastest), 64 bits for
  // every kernel of sensible size, 128 beyond.
  const std::int64_t half = size / 2;
  const std::int64_t reachY = std::min<std::int64_t>(half, h > 0 ? h - 1 : 0);
  const std::int64_t reachX = std::min<std::int64_t>(half, w > 0 ? w - 1 : 0);
  std::uint64_t absSum = 0;
  bool wide = false;
  for (std::int64_t dy = -reachY; dy <= reachY && !wide; ++dy)
    for (std::int64_t dx = -reachX; dx <= reachX; ++dx) {
      const std::int64_t k = kernel[static_cast<std::size_t>((dy + half) * size + (dx + half))];
      absSum += static_cast<std::uint64_t>(k < 0 ? -k : k);
      if (absSum > static_cast<std::uint64_t>(kSumBound) / 65535) {
        wide = true;
        break;
      }
    }
  int result = 0;
  if (wide) {
    result =
        ConvolveRows<WideSum>(*bitmap, window, copy, w, h, kernel, size, divisor, bias, invert, false, row);
  } else if (absSum * 65535 <= static_cast<std::uint64_t>(INT32_MAX)) {
    const bool paired = PairedTapsFit(kernel, size, reachY, reachX, absSum, bias);
    // Work a row: the box (column sums in and out, the running sum and its
    // product) costs about six passes over the row and each differing tap
    // one, against one a pair of taps (or a third of the taps).
    std::size_t taps = 0;
    for (std::int64_t dy = -reachY; dy <= reachY; ++dy)
      for (std::int64_t dx = -reachX; dx <= reachX; ++dx)
        taps += kernel[static_cast<std::size_t>((dy + half) * size + (dx + half))] != 0;
    const BoxPlan plan = PlanBox(kernel, size, reachY, reachX);
    if (6 + plan.others < (paired ? (taps + 1) / 2 : (taps + 2) / 3))
      result = ConvolveRowsBox(*bitmap, window, copy, w, h, kernel, size, plan, divisor, bias, invert, row);
    else
      result = ConvolveRows<std::int32_t>(*bitmap, window, copy, w, h, kernel, size, divisor, bias, invert,
                                          paired, row);
  } else {
    result = ConvolveRows<std::int64_t>(*bitmap, window, copy, w, h, kernel, size, divisor, bias, invert,
                                        false, row);
  }
  std::free(row);
  std::free(copy);
  return result;
}
