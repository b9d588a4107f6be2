// The effects' inner rows as kernels: each has a plain version and vector
// versions (kernels_sse2.cpp, kernels_avx2.cpp, built with those flags),
// and one table of them is chosen once per process. Every version gives
// the same bits as the plain one: the same operations in lanes, none fused
// or reordered.
//
// Pixels are passed as 16-bit lanes, four to a pixel (r, g, b, a), and
// this header holds declarations only, so the vector files share no inline
// code with the rest of the library.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zarn {

// Two convolution taps read together: where each reads for the span's first
// pixel, and their coefficients as one word (a's in the low 16 bits, b's in
// the high), each a signed 16-bit value other than -32768.
struct TapPair {
  const std::uint16_t* a;
  const std::uint16_t* b;
  std::int32_t k;
};

// One lit offset of a star: the pixel `ox` columns from the centre takes
// the star's colour times `w`.
struct StarTap {
  int ox;
  float w;
};

struct Kernels {
  // counts[j] = the escape count of the point (cx[j], cy) with at most
  // maxIterations steps, for j < count; as Canvas::EscapeCount.
  void (*mandelbrotSpan)(const float* cx, float cy, int count, int maxIterations, int* counts);

  // Adds the pixels `in` to 32-bit column sums (four lanes a column) and
  // takes `out` away, modulo 2^32, over `width` columns; either may be null.
  void (*columnSlide)(std::uint32_t* columns, const std::uint16_t* in, const std::uint16_t* out, int width);

  // One row of a summed-area table modulo 2^32, four lanes an entry:
  // out[x] = above[x] + the sum of source pixels 0 ... x.
  void (*prefixRow)(std::uint32_t* out, const std::uint32_t* above, const std::uint16_t* source, int width);

  // sums[x] = weight * (the sum of columns [x - reach, x + reach] cut to
  // [0, width)), four lanes a column, modulo 2^32; reach >= 0.
  void (*boxRow)(std::uint32_t* sums, const std::uint32_t* columns, int width, int reach, std::uint32_t weight);

  // sums[i] += weight * source[i] modulo 2^32 over `pixels` pixels' lanes.
  void (*tapRow)(std::uint32_t* sums, const std::uint16_t* source, int pixels, std::uint32_t weight);

  // A convolution row's pixels from their 32-bit sums (four lanes a pixel;
  // the fourth is not read): divided (truncated) where divisor > 1, the
  // bias added, clamped to 0 ... 65535 and inverted where `invert`; alpha
  // from the pixel in `alpha`.
  void (*finishRow)(const std::int32_t* sums, int width, int divisor, int bias, bool invert,
                    const std::uint16_t* alpha, std::uint16_t* out);

  // A span of at least four convolution pixels from pairs of taps: each
  // pixel's sum over the pairs, finished as finishRow does. The vector
  // versions take each channel as c - 32768 in a signed 16-bit
  // multiply-add and add `back` (32768 times the coefficients' sum, modulo
  // 2^32) at the end; the caller has seen that every sum, biased and
  // shifted by 32768, stays inside 32 bits.
  void (*pairedSpan)(const TapPair* pairs, int count, int pixels, std::int32_t back, int divisor, int bias,
                     bool invert, const std::uint16_t* alpha, std::uint16_t* out);

  // Lights the pixels x + ox of a row `width` wide (those inside it) with
  // each tap: every channel gains the low 16 bits of the truncated float
  // colour * w, held at 65535.
  void (*lightTaps)(std::uint16_t* row, int width, int x, const StarTap* taps, std::size_t count,
                    const std::uint16_t* colour);
};

enum class SimdLevel { kPlain, kSse2, kAvx2 };

// The table of the best level this processor has, or the one the
// environment's ZARN_SIMD names (plain, sse2, avx2) where it is there.
const Kernels& SimdKernels();

// The table of one level, or null where this build or processor lacks it.
const Kernels* KernelsFor(SimdLevel level);

// The tables of each level, filled by their own files.
extern const Kernels kPlainKernels;
extern const Kernels kSse2Kernels;
extern const Kernels kAvx2Kernels;

// Kernels one vector table lends another.
void BoxRowSse2(std::uint32_t* sums, const std::uint32_t* columns, int width, int reach, std::uint32_t weight);
void FinishRowSse2(const std::int32_t* sums, int width, int divisor, int bias, bool invert,
                   const std::uint16_t* alpha, std::uint16_t* out);
void PairedSpanSse2(const TapPair* pairs, int count, int pixels, std::int32_t back, int divisor, int bias,
                    bool invert, const std::uint16_t* alpha, std::uint16_t* out);
void LightTapsSse2(std::uint16_t* row, int width, int x, const StarTap* taps, std::size_t count,
                   const std::uint16_t* colour);
void PrefixRowSse2(std::uint32_t* out, const std::uint32_t* above, const std::uint16_t* source, int width);

}  // namespace zarn
