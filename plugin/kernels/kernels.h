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

// The summed-area rows a depth blur keeps, in a ring: table row i (the sums
// over the source rows above row i) lies at rows + 4 * (i % slots) *
// (width + 1), four lanes an entry, modulo 2^32, its entry j the sums over
// columns below j. above[n] is the raised reciprocal of a window of n
// pixels (see the box blur), for every window the picture holds.
struct SumRing {
  const std::uint32_t* rows;
  int slots;
  int width;
  int height;
  const double* above;
};

// A star's lit offsets as a sparkle keeps them: rows oy0 ... oy1 (pixel
// row less the centre's), row oy's taps being those from rowStart[oy - oy0]
// up to rowStart[oy - oy0 + 1], in order across, none outside columns
// ox0 ... ox1; and the light each tap gives, four channels a tap.
struct StarStencil {
  const StarTap* taps;
  const std::size_t* rowStart;
  const std::uint16_t* adds;
  int oy0, oy1;
  int ox0, ox1;
};

// A four-corner warp's map from source pixel (x, y) to the point
// X = (((y * x) * cx + x * bx) + y * ax) + x0,
// Y = (((y * x) * cy + y * ay) + x * by) + y0 in floats, in that order, and
// the size of the picture it lands on.
struct WarpMap {
  float ax, ay, bx, by, cx, cy, x0, y0;
  int width, height;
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

  // A row of box means: `columns` holds column sums (four 32-bit lanes a
  // column, each below 2^31), its columns -min(reach, width) - 1 ...
  // width + min(reach, width) readable and those outside [0, width) zero.
  // Pixel x's window takes columns [x - reach, x + reach] cut to the row;
  // its r, g and b are the truncated products of the window's running sums
  // (doubles, each column's difference added as an int32) with above[n], n
  // the columns it takes. Alpha is left; reach >= 0.
  void (*boxMeanRow)(std::uint16_t* out, const std::uint32_t* columns, int width, int reach,
                     const double* above);

  // Row y of a depth blur: each pixel x with radii[x] > 0 takes the truncated
  // mean of its window (radius radii[x], cut to the picture) from the ring's
  // sums, each below 2^31, times above[its pixels]; r, g and b are
  // written, alpha and the other pixels left. Every radius fits the ring.
  void (*depthRow)(const SumRing& ring, const int* radii, int y, std::uint16_t* row);

  // Depth-of-field radii in floats: with z = depth[x], or `range` where
  // depth[x] is not below 1e30 (NaN included), and q = |-z - focus| * step
  // held at `limit`, radii[x] = trunc(q + 2^-8). The pixels where
  // trunc(q - 2^-8) differs, whose radius floats cannot settle, are listed
  // in `unsettled` (room for `width`) and counted in the answer.
  int (*depthRadii)(const float* depth, int width, float range, float focus, float step, float limit,
                    int* radii, int* unsettled);

  // Adds each of `cols` cells of `cellWidth` pixels of row p, and of row q
  // unless it is null, to its four 32-bit lane sums, modulo 2^32.
  void (*cellSums)(std::uint32_t* sums, const std::uint16_t* p, const std::uint16_t* q, int cols,
                   int cellWidth);

  // Adds the opaque pixels (alpha not 0) of each cell of `cellWidth` along
  // `pixels` pixels of a row (the last cell may be short) to the cell's r,
  // g, b sums and count (sums[4 * cell ...]); a row has at most 65535
  // pixels.
  void (*opaqueSums)(std::uint64_t* sums, const std::uint16_t* p, int pixels, int cellWidth);

  // The splat origins of source pixels (first + i, y), i < count: xs[i]
  // and ys[i] are the ceilings of X and Y where they lie in [0, width] and
  // [0, height], and -1, -1 (a splat that touches no pixel) where either
  // does not, NaN included.
  void (*warpOrigins)(const WarpMap& map, int y, int first, int count, int* xs, int* ys);

  // Splats `count` colours (four lanes each) in order, each on the 2 x 2
  // pixels up and left of its origin (xs[i], ys[i]) that lie in a picture
  // `width` x `height` (four lanes a pixel): a pixel whose alpha is not 0
  // becomes floor((pixel + colour) / 2) in r, g and b with alpha 65535, and
  // any other takes the colour. Where `opaque`, each colour is taken with
  // alpha 65535.
  void (*splats)(std::uint16_t* pixels, int width, int height, const int* xs, const int* ys,
                 const std::uint16_t* colours, int count, bool opaque);

  // The light each tap gives a star of `colour`: adds[4 * i + c] = the low
  // 16 bits of the truncated float colour[c] * taps[i].w (the least int
  // where that is NaN or out of range).
  void (*starLight)(const StarTap* taps, std::size_t count, const std::uint16_t* colour, std::uint16_t* adds);

  // Lights the stars centred on pixels (xs[k], y) of a picture `width` x
  // `height` (four lanes a pixel): every channel of each tap's pixel inside
  // the picture gains the tap's light, held at 65535. Held sums of
  // non-negative lights do not depend on their order, so the stars may be
  // lit in any.
  void (*addStars)(std::uint16_t* pixels, int width, int height, const int* xs, std::size_t count, int y,
                   const StarStencil& star);

  // Reverses the order of the `pixels` pixels of a row in place (four
  // lanes a pixel): pixel i takes pixel `pixels` - 1 - i.
  void (*reverseRow)(std::uint16_t* row, int pixels);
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
void StarLightSse2(const StarTap* taps, std::size_t count, const std::uint16_t* colour, std::uint16_t* adds);
void SplatsSse2(std::uint16_t* pixels, int width, int height, const int* xs, const int* ys,
                const std::uint16_t* colours, int count, bool opaque);
void AddStarsSse2(std::uint16_t* pixels, int width, int height, const int* xs, std::size_t count, int y,
                  const StarStencil& star);
void PrefixRowSse2(std::uint32_t* out, const std::uint32_t* above, const std::uint16_t* source, int width);
void CellSumsSse2(std::uint32_t* sums, const std::uint16_t* p, const std::uint16_t* q, int cols,
                  int cellWidth);
void OpaqueSumsSse2(std::uint64_t* sums, const std::uint16_t* p, int pixels, int cellWidth);
void ReverseRowSse2(std::uint16_t* row, int pixels);

}  // namespace zarn
