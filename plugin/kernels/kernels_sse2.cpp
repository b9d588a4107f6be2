// SSE2 kernels: the plain versions' operations, four floats or four 32-bit
// lanes at a time, in the same order.
#include <emmintrin.h>

#include <cstddef>

#include "kernels/kernels.h"
#include "kernels/row_walks.h"

namespace zarn {
namespace {

// Four floats or 32-bit ints, for the walks over lanes.
struct Sse2Lanes {
  static constexpr int kLanes = 4;
  using Floats = __m128;
  using Ints = __m128i;
  static Floats Set(float v) { return _mm_set1_ps(v); }
  static Floats Load(const float* p) { return _mm_loadu_ps(p); }
  static Floats Add(Floats a, Floats b) { return _mm_add_ps(a, b); }
  static Floats Sub(Floats a, Floats b) { return _mm_sub_ps(a, b); }
  static Floats Mul(Floats a, Floats b) { return _mm_mul_ps(a, b); }
  static Floats Min(Floats a, Floats b) { return _mm_min_ps(a, b); }
  static Floats And(Floats a, Floats b) { return _mm_and_ps(a, b); }
  static Floats AndNot(Floats a, Floats b) { return _mm_andnot_ps(a, b); }
  static Floats Xor(Floats a, Floats b) { return _mm_xor_ps(a, b); }
  static Floats Less(Floats a, Floats b) { return _mm_cmplt_ps(a, b); }
  static Floats LessEqual(Floats a, Floats b) { return _mm_cmple_ps(a, b); }
  static Floats Equal(Floats a, Floats b) { return _mm_cmpeq_ps(a, b); }
  static Floats Select(Floats mask, Floats a, Floats b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  }
  static int Mask(Floats m) { return _mm_movemask_ps(m); }
  static Ints Truncate(Floats v) { return _mm_cvttps_epi32(v); }
  static Ints SetInts(int v) { return _mm_set1_epi32(v); }
  static Ints LoadInts(const int* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void StoreInts(int* p, Ints v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static int EqualMask(Ints a, Ints b) { return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))); }
  static Floats IntsToFloats(Ints v) { return _mm_cvtepi32_ps(v); }
  static Ints AsInts(Floats m) { return _mm_castps_si128(m); }
  static Ints SubInts(Ints a, Ints b) { return _mm_sub_epi32(a, b); }
  static Ints SelectInts(Ints mask, Ints a, Ints b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }
};

// One pixel's four 16-bit lanes as 32-bit lanes.
__m128i Widen(const std::uint16_t* p) {
  return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

void ColumnSlide(std::uint32_t* columns, const std::uint16_t* in, const std::uint16_t* out, int width) {
  auto* col = reinterpret_cast<__m128i*>(columns);
  if (in && out) {
    for (int x = 0; x < width; ++x)
      _mm_storeu_si128(col + x, _mm_sub_epi32(_mm_add_epi32(_mm_loadu_si128(col + x), Widen(in + 4 * x)),
                                              Widen(out + 4 * x)));
    return;
  }
  if (in)
    for (int x = 0; x < width; ++x)
      _mm_storeu_si128(col + x, _mm_add_epi32(_mm_loadu_si128(col + x), Widen(in + 4 * x)));
  else if (out)
    for (int x = 0; x < width; ++x)
      _mm_storeu_si128(col + x, _mm_sub_epi32(_mm_loadu_si128(col + x), Widen(out + 4 * x)));
}

// The low 32 bits of each lane times `weight` (in every lane): two 64-bit
// products of the even lanes and two of the odd ones.
__m128i Times(__m128i v, __m128i weight) {
  const __m128i even = _mm_mul_epu32(v, weight);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), weight);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

void TapRow(std::uint32_t* sums, const std::uint16_t* source, int pixels, std::uint32_t weight) {
  const __m128i w = _mm_set1_epi32(static_cast<std::int32_t>(weight)), zero = _mm_setzero_si128();
  auto* d = reinterpret_cast<__m128i*>(sums);
  int x = 0;
  for (; x + 2 <= pixels; x += 2, d += 2) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * x));
    _mm_storeu_si128(d, _mm_add_epi32(_mm_loadu_si128(d), Times(_mm_unpacklo_epi16(p, zero), w)));
    _mm_storeu_si128(d + 1, _mm_add_epi32(_mm_loadu_si128(d + 1), Times(_mm_unpackhi_epi16(p, zero), w)));
  }
  if (x < pixels) _mm_storeu_si128(d, _mm_add_epi32(_mm_loadu_si128(d), Times(Widen(source + 4 * x), w)));
}

__m128i Min(__m128i a, __m128i b) {
  const __m128i greater = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
}

__m128i Max(__m128i a, __m128i b) {
  const __m128i greater = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

// Four truncated 32-bit means, 0 ... 65535 each, to 16 bits: signed
// saturation after a shift by 32768, shifted back.
__m128i PackMeans(__m128i means) {
  const __m128i bias = _mm_set1_epi32(32768);
  return _mm_add_epi16(_mm_packs_epi32(_mm_sub_epi32(means, bias), bias), _mm_set1_epi16(-32768));
}

// r, g in one pair of doubles and b, a in another; the running sums and
// the truncated products in the plain order.
void BoxMeanRow(std::uint16_t* out, const std::uint32_t* columns, int width, int reach, const double* above) {
  auto load = [](const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  __m128d rg = _mm_setzero_pd(), ba = _mm_setzero_pd();
  WalkBoxRow(
      columns, width, reach, above,
      [&](const std::uint32_t* column) {
        const __m128i v = load(column);
        rg = _mm_add_pd(rg, _mm_cvtepi32_pd(v));
        ba = _mm_add_pd(ba, _mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xEE)));
      },
      [&](std::int64_t x, const std::uint32_t* in, const std::uint32_t* leaving, double reciprocal) {
        // Column sums are below 2^31: their difference is an exact int32.
        const __m128i d = _mm_sub_epi32(load(in), load(leaving));
        rg = _mm_add_pd(rg, _mm_cvtepi32_pd(d));
        ba = _mm_add_pd(ba, _mm_cvtepi32_pd(_mm_shuffle_epi32(d, 0xEE)));
        const __m128d r = _mm_set1_pd(reciprocal);
        const __m128i means =
            _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(rg, r)), _mm_cvttpd_epi32(_mm_mul_pd(ba, r)));
        std::uint16_t* p = out + 4 * x;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_insert_epi16(PackMeans(means), p[3], 3));
      });
}

__m128i Entry(const std::uint32_t* e) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(e)); }

// One pixel's r, g and b from the window of table rows top and bottom and
// entries x0 and x1; its alpha stays.
void DepthOne(const std::uint32_t* top, const std::uint32_t* bottom, int x0, int x1, double above,
              std::uint16_t* p) {
  const __m128i s = _mm_add_epi32(_mm_sub_epi32(Entry(bottom + 4 * x1), Entry(bottom + 4 * x0)),
                                  _mm_sub_epi32(Entry(top + 4 * x0), Entry(top + 4 * x1)));
  const __m128d up = _mm_set1_pd(above);
  const __m128i means =
      _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(s), up)),
                         _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(s, 0xEE)), up)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_insert_epi16(PackMeans(means), p[3], 3));
}

// Two pixels a pass; an odd last pixel is done again with the one before
// it, which gives that one the same value.
void DepthInside(const std::uint32_t* top, const std::uint32_t* bottom, int radius, double above, int from,
                 int to, std::uint16_t* row) {
  if (to - from < 2) {
    DepthOne(top, bottom, from - radius, from + radius + 1, above, row + 4 * from);
    return;
  }
  const __m128d up = _mm_set1_pd(above);
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  auto pair = [&](int at) {
    const std::uint32_t* b0 = bottom + 4 * (at - radius);
    const std::uint32_t* b1 = bottom + 4 * (at + radius + 1);
    const std::uint32_t* t0 = top + 4 * (at - radius);
    const std::uint32_t* t1 = top + 4 * (at + radius + 1);
    const __m128i s0 =
        _mm_add_epi32(_mm_sub_epi32(Entry(b1), Entry(b0)), _mm_sub_epi32(Entry(t0), Entry(t1)));
    const __m128i s1 = _mm_add_epi32(_mm_sub_epi32(Entry(b1 + 4), Entry(b0 + 4)),
                                     _mm_sub_epi32(Entry(t0 + 4), Entry(t1 + 4)));
    // r, g of each pixel and the two b's: three conversions, no alpha.
    auto mean = [&](__m128i v) { return _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(v), up)); };
    const __m128i rg = _mm_unpacklo_epi64(mean(s0), mean(s1));  // r0 g0 r1 g1
    const __m128i b = mean(_mm_unpackhi_epi32(s0, s1));         // b0 b1
    // Means are 0 ... 65535: their low words, as r0 g0 0 0 r1 g1 0 0,
    // then b0 and b1 into words 2 and 6, then the pixels' own alphas.
    const __m128i words = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rg, 0x58), 0x58);
    const __m128i blues = _mm_slli_epi64(_mm_unpacklo_epi32(b, zero), 32);
    auto* p = reinterpret_cast<__m128i*>(row + 4 * at);
    _mm_storeu_si128(p, _mm_or_si128(_mm_or_si128(words, blues), _mm_and_si128(alpha, _mm_loadu_si128(p))));
  };
  int x = from;
  for (; x + 2 <= to; x += 2) pair(x);
  if (x < to) pair(to - 2);
}

void DepthRow(const SumRing& ring, const int* radii, int y, std::uint16_t* row) {
  WalkDepthRuns(ring, radii, y, row, RunEndLanes<Sse2Lanes>, DepthOne, DepthInside);
}

}  // namespace

// Two pixels of a 128-bit load, widened to 32-bit lanes and added: two
// rows a call halve the work spent a cell. The AVX2 table takes this one
// too.
void CellSumsSse2(std::uint32_t* sums, const std::uint16_t* p, const std::uint16_t* q, int cols,
                  int cellWidth) {
  const __m128i zero = _mm_setzero_si128();
  auto widen = [&](__m128i v) {
    return _mm_add_epi32(_mm_unpacklo_epi16(v, zero), _mm_unpackhi_epi16(v, zero));
  };
  auto two = [](const std::uint16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  auto one = [](const std::uint16_t* at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)); };
  const std::size_t step = static_cast<std::size_t>(cellWidth) * 4;
  for (int col = 0; col < cols; ++col) {
    auto* s = reinterpret_cast<__m128i*>(sums + 4 * static_cast<std::size_t>(col));
    const std::uint16_t* a = p + step * static_cast<std::size_t>(col);
    const std::uint16_t* b = q ? q + step * static_cast<std::size_t>(col) : nullptr;
    __m128i acc = _mm_loadu_si128(s);
    int j = 0;
    if (b) {
      for (; j + 1 < cellWidth; j += 2)
        acc = _mm_add_epi32(acc, _mm_add_epi32(widen(two(a + 4 * j)), widen(two(b + 4 * j))));
      if (j < cellWidth)
        acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_unpacklo_epi16(one(a + 4 * j), zero),
                                               _mm_unpacklo_epi16(one(b + 4 * j), zero)));
    } else {
      for (; j + 1 < cellWidth; j += 2) acc = _mm_add_epi32(acc, widen(two(a + 4 * j)));
      if (j < cellWidth) acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(one(a + 4 * j), zero));
    }
    _mm_storeu_si128(s, acc);
  }
}

// Two pixels a pass in 32-bit lanes (a row's sums fit them), alpha
// replaced by 1 where it is not 0 so that the fourth lane counts, and a
// transparent pixel cleared whole. The AVX2 table takes this one too.
void OpaqueSumsSse2(std::uint64_t* sums, const std::uint16_t* p, int pixels, int cellWidth) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i one = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
  auto taken = [&](__m128i v) {
    __m128i clear = _mm_cmpeq_epi16(v, zero);
    clear = _mm_shufflehi_epi16(_mm_shufflelo_epi16(clear, 0xFF), 0xFF);
    return _mm_andnot_si128(clear, _mm_or_si128(_mm_and_si128(v, keep), one));
  };
  for (int x = 0; x < pixels; x += cellWidth) {
    const int n = pixels - x < cellWidth ? pixels - x : cellWidth;
    const std::uint16_t* cell = p + 4 * static_cast<std::size_t>(x);
    __m128i acc = zero;
    int j = 0;
    for (; j + 1 < n; j += 2) {
      const __m128i t = taken(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 4 * j)));
      acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_unpacklo_epi16(t, zero), _mm_unpackhi_epi16(t, zero)));
    }
    if (j < n)
      acc = _mm_add_epi32(
          acc,
          _mm_unpacklo_epi16(taken(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cell + 4 * j))), zero));
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    std::uint64_t* s = sums + 4 * static_cast<std::size_t>(x / cellWidth);
    for (int c = 0; c < 4; ++c) s[c] += lanes[c];
    if (pixels - x <= cellWidth) break;
  }
}

// Divisions go through doubles: for |v| < 2^31 and d > 1 the truncated
// quotient of the rounded v / d is the integer one. The sum is first held
// where adding the bias cannot leave 32 bits and lands at most one past
// 0 ... 65535, so that the packing's signed saturation after a shift by
// 32768 does the clamp; the flip shifts back (and inverts: 65535 - v is
// v ^ 0xFFFF).
namespace {
struct Sse2Finish {
  int divisor;
  __m128i lo, hi, shift, colour, flip;
  __m128d d;

  Sse2Finish(int divisor, int bias, bool invert) : divisor(divisor) {
    const std::int64_t low = -static_cast<std::int64_t>(bias) - 1, high = 65536 - static_cast<std::int64_t>(bias);
    lo = _mm_set1_epi32(static_cast<std::int32_t>(low < INT32_MIN ? INT32_MIN : low));
    hi = _mm_set1_epi32(static_cast<std::int32_t>(high > INT32_MAX ? INT32_MAX : high));
    shift = _mm_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(bias) - 32768u));
    d = _mm_set1_pd(static_cast<double>(divisor));
    colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    flip = _mm_and_si128(colour, _mm_set1_epi16(invert ? 0x7FFF : -32768));
  }

  // One pixel's sums, divided, held and shifted.
  __m128i Lanes(__m128i v) const {
    if (divisor > 1) {
      const __m128i q0 = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(v), d));
      const __m128i q1 = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xEE)), d));
      v = _mm_unpacklo_epi64(q0, q1);
    }
    return _mm_add_epi32(Min(Max(v, lo), hi), shift);
  }

  // Two pixels from their sums, alpha from `own`'s.
  __m128i Two(__m128i first, __m128i second, __m128i own) const {
    const __m128i packed = _mm_packs_epi32(Lanes(first), Lanes(second));
    return _mm_xor_si128(_mm_or_si128(_mm_and_si128(colour, packed), _mm_andnot_si128(colour, own)), flip);
  }
};
}  // namespace

// The AVX2 kernels finish their last pixels with it.
void FinishRowSse2(const std::int32_t* sums, int width, int divisor, int bias, bool invert,
               const std::uint16_t* alpha, std::uint16_t* out) {
  const Sse2Finish finish(divisor, bias, invert);
  auto sum = [&](int x) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * x)); };
  int x = 0;
  for (; x + 2 <= width; x += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                     finish.Two(sum(x), sum(x + 1), _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + 4 * x))));
  if (x < width) {
    // The last pixel alone: its alpha read as eight bytes, not sixteen.
    const __m128i own = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha + 4 * x));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), finish.Two(sum(x), sum(x), own));
  }
}

// Four pixels a pass: two loads of two pixels from each row of a pair,
// interleaved for the multiply-add, which gives each pixel's sums in a
// register of their own; they are finished there. A short last pass is
// done again with the pixels before it, which gives those the same values.
void PairedSpanSse2(const TapPair* pairs, int count, int pixels, std::int32_t back, int divisor, int bias,
                    bool invert, const std::uint16_t* alpha, std::uint16_t* out) {
  const __m128i start = _mm_set1_epi32(back);
  const Sse2Finish finish(divisor, bias, invert);
  const __m128i toSigned = _mm_set1_epi16(-32768);
  auto load = [](const std::uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto four = [&](int x) {
    __m128i s0 = start, s1 = start, s2 = start, s3 = start;
    const std::size_t lane = static_cast<std::size_t>(x) * 4;
    for (int p = 0; p < count; ++p) {
      const TapPair& q = pairs[p];
      const __m128i k = _mm_set1_epi32(q.k);
      const __m128i a0 = load(q.a + lane), b0 = load(q.b + lane);
      const __m128i a1 = load(q.a + lane + 8), b1 = load(q.b + lane + 8);
      s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_xor_si128(_mm_unpacklo_epi16(a0, b0), toSigned), k));
      s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_xor_si128(_mm_unpackhi_epi16(a0, b0), toSigned), k));
      s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_xor_si128(_mm_unpacklo_epi16(a1, b1), toSigned), k));
      s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_xor_si128(_mm_unpackhi_epi16(a1, b1), toSigned), k));
    }
    auto* to = reinterpret_cast<__m128i*>(out + lane);
    _mm_storeu_si128(to, finish.Two(s0, s1, load(alpha + lane)));
    _mm_storeu_si128(to + 1, finish.Two(s2, s3, load(alpha + lane + 8)));
  };
  for (int x = 0; x < pixels; x += 4) four(x + 4 <= pixels ? x : pixels - 4);
}

// A splat wholly inside the picture is two columns of two pixels, each
// done in one pass: every lane halved as the plain splat does it (a lane
// shift keeps each lane's bits to itself), alpha set, and the pixels
// whose alpha was 0 given the colour. Columns, not rows: splats along a
// source row mostly step one pixel across, and a column then shares no
// pixel with the other column of its splat, so each pass waits only on
// the stores of the pixels it shares with the splat before, not on the
// whole chain of splats along the row. Every pixel is loaded and stored
// on its own, so that it is read back from a store of the same size.
void SplatsSse2(std::uint16_t* pixels, int width, int height, const int* xs, const int* ys,
                const std::uint16_t* colours, int count, bool opaque) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i raise = opaque ? alpha : zero;
  auto column = [&](std::uint16_t* top, std::uint16_t* bottom, __m128i c) {
    const __m128i o = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)));
    const __m128i half =
        _mm_or_si128(_mm_add_epi16(_mm_and_si128(o, c), _mm_srli_epi16(_mm_xor_si128(o, c), 1)), alpha);
    const __m128i clear = _mm_cmpeq_epi16(o, zero);
    const __m128i bare = _mm_shufflehi_epi16(_mm_shufflelo_epi16(clear, 0xFF), 0xFF);
    const __m128i result = _mm_or_si128(_mm_and_si128(bare, c), _mm_andnot_si128(bare, half));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(top), result);
    _mm_storeh_pd(reinterpret_cast<double*>(bottom), _mm_castsi128_pd(result));
  };
  WalkSplats(pixels, width, height, xs, ys, colours, count, opaque,
             [&](std::uint16_t* top, std::size_t stride, const std::uint16_t* colour) {
               const __m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(colour));
               const __m128i c = _mm_or_si128(_mm_unpacklo_epi64(one, one), raise);
               column(top, top + stride, c);
               column(top + 4, top + 4 + stride, c);
             });
}

// The four channels of a tap in one pass: the truncation is cvttps's (the
// least int for NaN and out-of-range values, as the plain one) and its low
// 16 bits are kept exactly by sign extension before the signed pack. The
// AVX2 table takes this one too: it runs once a star colour.
void StarLightSse2(const StarTap* taps, std::size_t count, const std::uint16_t* colour, std::uint16_t* adds) {
  const __m128 c = _mm_cvtepi32_ps(Widen(colour));
  for (std::size_t i = 0; i < count; ++i) {
    __m128i add = _mm_cvttps_epi32(_mm_mul_ps(c, _mm_set1_ps(taps[i].w)));
    add = _mm_srai_epi32(_mm_slli_epi32(add, 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(adds + 4 * i), _mm_packs_epi32(add, add));
  }
}

// A tap is one pixel: an unsigned saturating add of its four channels.
// The stars' rows are lit one picture row at a time, across it, so that
// the row's pixels are read in order; rows off the picture are skipped
// whole, and a star whose columns all lie inside needs no test a tap. The
// AVX2 table takes this one too.
void AddStarsSse2(std::uint16_t* pixels, int width, int height, const int* xs, std::size_t count, int y,
                  const StarStencil& star) {
  const int top = star.oy0 > -y ? star.oy0 : -y;
  const std::int64_t below = static_cast<std::int64_t>(height) - 1 - y;
  const int bottom = star.oy1 < below ? star.oy1 : static_cast<int>(below);
  for (int oy = top; oy <= bottom; ++oy) {
    std::uint16_t* row = pixels + 4 * (static_cast<std::size_t>(y + oy) * static_cast<std::size_t>(width));
    const std::size_t first = star.rowStart[oy - star.oy0], end = star.rowStart[oy - star.oy0 + 1];
    for (std::size_t k = 0; k < count; ++k) {
      const std::int64_t x = xs[k];
      auto light = [&](std::size_t i, std::int64_t px) {
        auto* p = reinterpret_cast<__m128i*>(row + 4 * px);
        const __m128i add = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(star.adds + 4 * i));
        _mm_storel_epi64(p, _mm_adds_epu16(_mm_loadl_epi64(p), add));
      };
      if (x + star.ox0 >= 0 && x + star.ox1 < width) {
        for (std::size_t i = first; i < end; ++i) light(i, x + star.taps[i].ox);
        continue;
      }
      for (std::size_t i = first; i < end; ++i) {
        const std::int64_t px = x + star.taps[i].ox;
        if (px >= 0 && px < width) light(i, px);
      }
    }
  }
}

// A running sum along the row is one chain of additions: wider lanes do
// not shorten it, so the AVX2 table takes this one too.
void BoxRowSse2(std::uint32_t* sums, const std::uint32_t* columns, int width, int reach, std::uint32_t weight) {
  const __m128i w = _mm_set1_epi32(static_cast<std::int32_t>(weight));
  auto column = [&](std::int64_t c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 4 * c)); };
  __m128i run = _mm_setzero_si128();
  for (int x = 0; x < reach && x < width; ++x) run = _mm_add_epi32(run, column(x));
  for (int x = 0; x < width; ++x) {
    const std::int64_t in = static_cast<std::int64_t>(x) + reach, out = static_cast<std::int64_t>(x) - reach - 1;
    if (in < width) run = _mm_add_epi32(run, column(in));
    if (out >= 0) run = _mm_sub_epi32(run, column(out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * static_cast<std::size_t>(x)), Times(run, w));
  }
}

// A running sum of additions: wider lanes do not shorten it,
// so the AVX2 table takes this one too.
void PrefixRowSse2(std::uint32_t* out, const std::uint32_t* above, const std::uint16_t* source, int width) {
  const __m128i zero = _mm_setzero_si128();
  __m128i run = zero;
  auto* to = reinterpret_cast<__m128i*>(out);
  const auto* from = reinterpret_cast<const __m128i*>(above);
  int x = 0;
  // Four pixels a pass, two to a load.
  for (; x + 4 <= width; x += 4, to += 4, from += 4) {
    const __m128i p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * x));
    const __m128i p23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * x + 8));
    const __m128i r0 = _mm_add_epi32(run, _mm_unpacklo_epi16(p01, zero));
    const __m128i r1 = _mm_add_epi32(r0, _mm_unpackhi_epi16(p01, zero));
    const __m128i r2 = _mm_add_epi32(r1, _mm_unpacklo_epi16(p23, zero));
    run = _mm_add_epi32(r2, _mm_unpackhi_epi16(p23, zero));
    _mm_storeu_si128(to, _mm_add_epi32(_mm_loadu_si128(from), r0));
    _mm_storeu_si128(to + 1, _mm_add_epi32(_mm_loadu_si128(from + 1), r1));
    _mm_storeu_si128(to + 2, _mm_add_epi32(_mm_loadu_si128(from + 2), r2));
    _mm_storeu_si128(to + 3, _mm_add_epi32(_mm_loadu_si128(from + 3), run));
  }
  for (; x < width; ++x, ++to, ++from) {
    run = _mm_add_epi32(run, Widen(source + 4 * x));
    _mm_storeu_si128(to, _mm_add_epi32(_mm_loadu_si128(from), run));
  }
}

// Two pixels from each end at a time, turned and exchanged; the at most
// three in the middle one by one.
void ReverseRowSse2(std::uint16_t* row, int pixels) {
  const auto at = [row](std::size_t i) { return reinterpret_cast<__m128i*>(row + 4 * i); };
  const auto turned = [](__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)); };
  std::size_t lo = 0, hi = pixels > 0 ? static_cast<std::size_t>(pixels) : 0;
  for (; hi - lo >= 8; lo += 4, hi -= 4) {
    const __m128i a = _mm_loadu_si128(at(lo)), b = _mm_loadu_si128(at(lo + 2));
    const __m128i c = _mm_loadu_si128(at(hi - 4)), d = _mm_loadu_si128(at(hi - 2));
    _mm_storeu_si128(at(lo), turned(d));
    _mm_storeu_si128(at(lo + 2), turned(c));
    _mm_storeu_si128(at(hi - 4), turned(b));
    _mm_storeu_si128(at(hi - 2), turned(a));
  }
  for (; hi - lo >= 4; lo += 2, hi -= 2) {
    const __m128i a = _mm_loadu_si128(at(lo)), d = _mm_loadu_si128(at(hi - 2));
    _mm_storeu_si128(at(lo), turned(d));
    _mm_storeu_si128(at(hi - 2), turned(a));
  }
  for (; hi - lo >= 2; ++lo, --hi) {
    const __m128i a = _mm_loadl_epi64(at(lo)), d = _mm_loadl_epi64(at(hi - 1));
    _mm_storel_epi64(at(lo), d);
    _mm_storel_epi64(at(hi - 1), a);
  }
}

const Kernels kSse2Kernels = {MandelbrotLanes<Sse2Lanes>,
                              ColumnSlide,
                              PrefixRowSse2,
                              BoxRowSse2,
                              TapRow,
                              FinishRowSse2,
                              PairedSpanSse2,
                              BoxMeanRow,
                              DepthRow,
                              DepthRadiiLanes<Sse2Lanes>,
                              CellSumsSse2,
                              OpaqueSumsSse2,
                              WarpOriginsLanes<Sse2Lanes>,
                              SplatsSse2,
                              StarLightSse2,
                              AddStarsSse2,
                              ReverseRowSse2};

}  // namespace zarn
