// AVX2 kernels: the plain versions' operations, eight floats or eight 32-bit
// lanes at a time, in the same order. Built with -mavx2 (no FMA), and only
// for x86-64; this file includes no header with inline code, so nothing
// built here can stand in for code the rest of the library calls.
#include <immintrin.h>

#include "kernels/kernels.h"
#include "kernels/row_walks.h"

namespace zarn {
namespace {

// Eight floats or 32-bit ints, for the walks over lanes.
struct Avx2Lanes {
  static constexpr int kLanes = 8;
  using Floats = __m256;
  using Ints = __m256i;
  static Floats Set(float v) { return _mm256_set1_ps(v); }
  static Floats Load(const float* p) { return _mm256_loadu_ps(p); }
  static Floats Add(Floats a, Floats b) { return _mm256_add_ps(a, b); }
  static Floats Sub(Floats a, Floats b) { return _mm256_sub_ps(a, b); }
  static Floats Mul(Floats a, Floats b) { return _mm256_mul_ps(a, b); }
  static Floats Min(Floats a, Floats b) { return _mm256_min_ps(a, b); }
  static Floats And(Floats a, Floats b) { return _mm256_and_ps(a, b); }
  static Floats AndNot(Floats a, Floats b) { return _mm256_andnot_ps(a, b); }
  static Floats Xor(Floats a, Floats b) { return _mm256_xor_ps(a, b); }
  static Floats Less(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static Floats LessEqual(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
  static Floats Equal(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
  static Floats Select(Floats mask, Floats a, Floats b) { return _mm256_blendv_ps(b, a, mask); }
  static int Mask(Floats m) { return _mm256_movemask_ps(m); }
  static Ints Truncate(Floats v) { return _mm256_cvttps_epi32(v); }
  static Ints SetInts(int v) { return _mm256_set1_epi32(v); }
  static Ints LoadInts(const int* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void StoreInts(int* p, Ints v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static Floats IntsToFloats(Ints v) { return _mm256_cvtepi32_ps(v); }
  static Ints AsInts(Floats m) { return _mm256_castps_si256(m); }
  static Ints SubInts(Ints a, Ints b) { return _mm256_sub_epi32(a, b); }
  static Ints SelectInts(Ints mask, Ints a, Ints b) { return _mm256_blendv_epi8(b, a, mask); }
  static int EqualMask(Ints a, Ints b) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)));
  }
};

// Two pixels' eight 16-bit lanes as 32-bit lanes.
__m256i WidenTwo(const std::uint16_t* p) {
  return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

__m256i WidenOne(const std::uint16_t* p) {
  return _mm256_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Two columns a step; an odd last column through the low half.
void ColumnSlide(std::uint32_t* columns, const std::uint16_t* in, const std::uint16_t* out, int width) {
  int x = 0;
  auto at = [&](int c) { return reinterpret_cast<__m256i*>(columns + 4 * c); };
  for (; x + 2 <= width; x += 2) {
    __m256i v = _mm256_loadu_si256(at(x));
    if (in) v = _mm256_add_epi32(v, WidenTwo(in + 4 * x));
    if (out) v = _mm256_sub_epi32(v, WidenTwo(out + 4 * x));
    _mm256_storeu_si256(at(x), v);
  }
  if (x < width) {
    auto* last = reinterpret_cast<__m128i*>(columns + 4 * x);
    __m128i v = _mm_loadu_si128(last);
    if (in) v = _mm_add_epi32(v, _mm256_castsi256_si128(WidenOne(in + 4 * x)));
    if (out) v = _mm_sub_epi32(v, _mm256_castsi256_si128(WidenOne(out + 4 * x)));
    _mm_storeu_si128(last, v);
  }
}

// Four pixels a step, two to a 256-bit lane set.
void TapRow(std::uint32_t* sums, const std::uint16_t* source, int pixels, std::uint32_t weight) {
  const __m256i w = _mm256_set1_epi32(static_cast<std::int32_t>(weight));
  auto* d = reinterpret_cast<__m256i*>(sums);
  int x = 0;
  for (; x + 4 <= pixels; x += 4, d += 2) {
    _mm256_storeu_si256(d, _mm256_add_epi32(_mm256_loadu_si256(d), _mm256_mullo_epi32(WidenTwo(source + 4 * x), w)));
    _mm256_storeu_si256(d + 1, _mm256_add_epi32(_mm256_loadu_si256(d + 1),
                                                _mm256_mullo_epi32(WidenTwo(source + 4 * x + 8), w)));
  }
  for (; x < pixels; ++x) {
    auto* one = reinterpret_cast<__m128i*>(sums + 4 * x);
    const __m128i p = _mm256_castsi256_si128(WidenOne(source + 4 * x));
    _mm_storeu_si128(one, _mm_add_epi32(_mm_loadu_si128(one), _mm_mullo_epi32(p, _mm256_castsi256_si128(w))));
  }
}

// Whether a finishing loop divides, as a type: each loop is built both
// ways, so that neither asks at every pass.
template <bool kDivide>
struct Dividing {
  static constexpr bool kValue = kDivide;
};

// FinishRowSse2's steps with native 32-bit min and max, two pixels to a
// register (one in each 128-bit half).
struct Avx2Finish {
  __m256i lo, hi, shift, colour, flip;
  __m256d d;

  Avx2Finish(int divisor, int bias, bool invert) {
    const std::int64_t low = -static_cast<std::int64_t>(bias) - 1, high = 65536 - static_cast<std::int64_t>(bias);
    lo = _mm256_set1_epi32(static_cast<std::int32_t>(low < INT32_MIN ? INT32_MIN : low));
    hi = _mm256_set1_epi32(static_cast<std::int32_t>(high > INT32_MAX ? INT32_MAX : high));
    shift = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(bias) - 32768u));
    d = _mm256_set1_pd(static_cast<double>(divisor));
    colour = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll);
    flip = _mm256_and_si256(colour, _mm256_set1_epi16(invert ? 0x7FFF : -32768));
  }

  template <bool kDivide>
  __m256i Lanes(__m256i v) const {
    if (kDivide) {
      const __m128i q0 = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), d));
      const __m128i q1 = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)), d));
      v = _mm256_set_m128i(q1, q0);
    }
    return _mm256_add_epi32(_mm256_min_epi32(_mm256_max_epi32(v, lo), hi), shift);
  }

  // Two registers' sums side by side in each 128-bit half: `first`'s half
  // and then `second`'s.
  template <bool kDivide>
  __m256i Packed(__m256i first, __m256i second) const {
    return _mm256_packs_epi32(Lanes<kDivide>(first), Lanes<kDivide>(second));
  }

  // Four packed pixels in order, alpha from `own`'s.
  __m256i Put(__m256i packed, __m256i own) const {
    return _mm256_xor_si256(_mm256_blendv_epi8(own, packed, colour), flip);
  }
};

// The last pixels go to the SSE2 kernel.
void FinishRow(const std::int32_t* sums, int width, int divisor, int bias, bool invert,
               const std::uint16_t* alpha, std::uint16_t* out) {
  const Avx2Finish finish(divisor, bias, invert);
  auto load = [](const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); };
  int x = 0;
  auto run = [&](auto divide) {
    for (; x + 4 <= width; x += 4) {
      // Pixels 0 and 2, then 1 and 3, put back in order.
      const __m256i packed = _mm256_permute4x64_epi64(
          finish.Packed<decltype(divide)::kValue>(load(sums + 4 * x), load(sums + 4 * x + 8)), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), finish.Put(packed, load(alpha + 4 * x)));
    }
  };
  if (divisor > 1) run(Dividing<true>{});
  else run(Dividing<false>{});
  if (x < width) FinishRowSse2(sums + 4 * x, width - x, divisor, bias, invert, alpha + 4 * x, out + 4 * x);
}

// Eight pixels a pass: two loads of four pixels from each row of a pair.
// In each 128-bit half the unpacked words are one pixel's channels beside
// the other row's, so the low unpack sums pixels 0 and 2 and the high one
// 1 and 3, and packing the two puts all four in order. A short last pass
// is done again with the pixels before it, which gives those the same
// values. A span of four to seven pixels goes to the SSE2 kernel.
void PairedSpan(const TapPair* pairs, int count, int pixels, std::int32_t back, int divisor, int bias,
                bool invert, const std::uint16_t* alpha, std::uint16_t* out) {
  if (pixels < 8) {
    PairedSpanSse2(pairs, count, pixels, back, divisor, bias, invert, alpha, out);
    return;
  }
  const __m256i start = _mm256_set1_epi32(back);
  const Avx2Finish finish(divisor, bias, invert);
  const __m256i toSigned = _mm256_set1_epi16(-32768);
  auto load = [](const std::uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
  auto eight = [&](int x, auto divide) {
    __m256i e0 = start, o0 = start, e1 = start, o1 = start;
    const std::size_t lane = static_cast<std::size_t>(x) * 4;
    for (int p = 0; p < count; ++p) {
      const TapPair& q = pairs[p];
      const __m256i k = _mm256_set1_epi32(q.k);
      const __m256i a0 = load(q.a + lane), b0 = load(q.b + lane);
      const __m256i a1 = load(q.a + lane + 16), b1 = load(q.b + lane + 16);
      e0 = _mm256_add_epi32(e0, _mm256_madd_epi16(_mm256_xor_si256(_mm256_unpacklo_epi16(a0, b0), toSigned), k));
      o0 = _mm256_add_epi32(o0, _mm256_madd_epi16(_mm256_xor_si256(_mm256_unpackhi_epi16(a0, b0), toSigned), k));
      e1 = _mm256_add_epi32(e1, _mm256_madd_epi16(_mm256_xor_si256(_mm256_unpacklo_epi16(a1, b1), toSigned), k));
      o1 = _mm256_add_epi32(o1, _mm256_madd_epi16(_mm256_xor_si256(_mm256_unpackhi_epi16(a1, b1), toSigned), k));
    }
    auto* to = reinterpret_cast<__m256i*>(out + lane);
    _mm256_storeu_si256(to, finish.Put(finish.Packed<decltype(divide)::kValue>(e0, o0), load(alpha + lane)));
    _mm256_storeu_si256(to + 1, finish.Put(finish.Packed<decltype(divide)::kValue>(e1, o1), load(alpha + lane + 16)));
  };
  auto run = [&](auto divide) {
    for (int x = 0; x < pixels; x += 8) eight(x + 8 <= pixels ? x : pixels - 8, divide);
  };
  if (divisor > 1) run(Dividing<true>{});
  else run(Dividing<false>{});
}

// r, g, b and a in one running sum of four doubles: the same sums,
// products and truncations as the plain walk.
void BoxMeanRow(std::uint16_t* out, const std::uint32_t* columns, int width, int reach, const double* above) {
  auto load = [](const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  __m256d sum = _mm256_setzero_pd();
  WalkBoxRow(
      columns, width, reach, above,
      [&](const std::uint32_t* column) { sum = _mm256_add_pd(sum, _mm256_cvtepi32_pd(load(column))); },
      [&](std::int64_t x, const std::uint32_t* in, const std::uint32_t* leaving, double reciprocal) {
        // Column sums are below 2^31: their difference is an exact int32.
        sum = _mm256_add_pd(sum, _mm256_cvtepi32_pd(_mm_sub_epi32(load(in), load(leaving))));
        const __m128i means = _mm256_cvttpd_epi32(_mm256_mul_pd(sum, _mm256_set1_pd(reciprocal)));
        std::uint16_t* p = out + 4 * x;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                         _mm_insert_epi16(_mm_packus_epi32(means, means), p[3], 3));
      });
}

__m128i Entry(const std::uint32_t* e) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(e)); }

// A pixel's four means of one window size from its 32-bit window sums.
__m128i MeansOf(__m128i sums, __m256d above) {
  return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(sums), above));
}

void DepthOne(const std::uint32_t* top, const std::uint32_t* bottom, int x0, int x1, double above,
              std::uint16_t* p) {
  const __m128i s = _mm_add_epi32(_mm_sub_epi32(Entry(bottom + 4 * x1), Entry(bottom + 4 * x0)),
                                  _mm_sub_epi32(Entry(top + 4 * x0), Entry(top + 4 * x1)));
  const __m128i means = MeansOf(s, _mm256_set1_pd(above));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_insert_epi16(_mm_packus_epi32(means, means), p[3], 3));
}

// Four pixels from p on, whose windows' corners are b0, b1 (bottom row)
// and t0, t1 (top row) and the three entries after each.
void DepthFour(const std::uint32_t* b0, const std::uint32_t* b1, const std::uint32_t* t0,
               const std::uint32_t* t1, __m256d up, std::uint16_t* p) {
  auto at = [](const std::uint32_t* e) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e)); };
  // Sums of pixels p, p + 1 (s01) and p + 2, p + 3 (s23).
  const __m256i s01 = _mm256_add_epi32(_mm256_sub_epi32(at(b1), at(b0)), _mm256_sub_epi32(at(t0), at(t1)));
  const __m256i s23 =
      _mm256_add_epi32(_mm256_sub_epi32(at(b1 + 8), at(b0 + 8)), _mm256_sub_epi32(at(t0 + 8), at(t1 + 8)));
  // Means are 0 ... 65535; words 3 and 7 take the pixels' own alphas.
  const __m128i p01 = _mm_packus_epi32(MeansOf(_mm256_castsi256_si128(s01), up),
                                       MeansOf(_mm256_extracti128_si256(s01, 1), up));
  const __m128i p23 = _mm_packus_epi32(MeansOf(_mm256_castsi256_si128(s23), up),
                                       MeansOf(_mm256_extracti128_si256(s23, 1), up));
  auto* out = reinterpret_cast<__m128i*>(p);
  _mm_storeu_si128(out, _mm_blend_epi16(p01, _mm_loadu_si128(out), 0x88));
  _mm_storeu_si128(out + 1, _mm_blend_epi16(p23, _mm_loadu_si128(out + 1), 0x88));
}

// Four pixels a step; a short last step is done again with the pixels
// before it, which gives those the same values.
void DepthInside(const std::uint32_t* top, const std::uint32_t* bottom, int radius, double above, int from,
                 int to, std::uint16_t* row) {
  if (to - from < 4) {
    for (int x = from; x < to; ++x) DepthOne(top, bottom, x - radius, x + radius + 1, above, row + 4 * x);
    return;
  }
  const __m256d up = _mm256_set1_pd(above);
  auto four = [&](int x) {
    DepthFour(bottom + 4 * (x - radius), bottom + 4 * (x + radius + 1), top + 4 * (x - radius),
              top + 4 * (x + radius + 1), up, row + 4 * x);
  };
  int x = from;
  for (; x + 4 <= to; x += 4) four(x);
  if (x < to) four(to - 4);
}

void DepthRow(const SumRing& ring, const int* radii, int y, std::uint16_t* row) {
  WalkDepthRuns(ring, radii, y, row, RunEndLanes<Avx2Lanes>, DepthOne, DepthInside);
}

// SplatsSse2's columns, each pass shorter: the bare pixels found by one
// 64-bit compare of their alphas and the colour blended in by bytes.
void Splats(std::uint16_t* pixels, int width, int height, const int* xs, const int* ys,
            const std::uint16_t* colours, int count, bool opaque) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i raise = opaque ? alpha : zero;
  auto column = [&](std::uint16_t* top, std::uint16_t* bottom, __m128i c) {
    const __m128i o = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)));
    const __m128i half =
        _mm_or_si128(_mm_add_epi16(_mm_and_si128(o, c), _mm_srli_epi16(_mm_xor_si128(o, c), 1)), alpha);
    const __m128i bare = _mm_cmpeq_epi64(_mm_and_si128(o, alpha), zero);
    const __m128i result = _mm_blendv_epi8(half, c, bare);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(top), result);
    _mm_storeh_pd(reinterpret_cast<double*>(bottom), _mm_castsi128_pd(result));
  };
  WalkSplats(pixels, width, height, xs, ys, colours, count, opaque,
             [&](std::uint16_t* top, std::size_t stride, const std::uint16_t* colour) {
               const __m128i c = _mm_or_si128(
                   _mm_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(colour))), raise);
               column(top, top + stride, c);
               column(top + 4, top + 4 + stride, c);
             });
}

}  // namespace

const Kernels kAvx2Kernels = {MandelbrotLanes<Avx2Lanes>,
                              ColumnSlide,
                              PrefixRowSse2,
                              BoxRowSse2,
                              TapRow,
                              FinishRow,
                              PairedSpan,
                              BoxMeanRow,
                              DepthRow,
                              DepthRadiiLanes<Avx2Lanes>,
                              CellSumsSse2,
                              OpaqueSumsSse2,
                              WarpOriginsLanes<Avx2Lanes>,
                              Splats,
                              StarLightSse2,
                              AddStarsSse2,
                              ReverseRowSse2};

}  // namespace zarn
