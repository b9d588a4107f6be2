// What the PNG codec's reader and writer share: the state libpng's
// callbacks work on, and how libpng's errors are reported.
#pragma once
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/io/png/png_codec.h"

namespace zarn::io::png {


static_assert(kPngFilterNone == PNG_FILTER_NONE && kPngFilterSub == PNG_FILTER_SUB &&
              kPngFilterUp == PNG_FILTER_UP && kPngFilterAverage == PNG_FILTER_AVG &&
              kPngFilterPaeth == PNG_FILTER_PAETH && kPngFilterAll == PNG_ALL_FILTERS);

// The chunks written back byte for byte, five bytes each as libpng lists
// them. libpng keeps them raw instead of parsing them, so nothing is lost.
constexpr png_byte kKeptChunks[] = "gAMA\0cHRM\0sRGB\0iCCP\0pHYs\0tEXt\0zTXt\0iTXt";
constexpr int kKeptChunkCount = 8;

// libpng reports errors by longjmp; the functions that call it keep only
// plain data on their frames so the jump skips no destructor.

// Where a file's image data lies: the payloads of its IDAT chunks, in order.
struct Span {
  std::size_t begin;
  std::size_t end;
};

// Once the last row is asked for, the compressed data still to come is that
// row's (at most its size, stored) and the stream's end, a few bytes. More
// is data the rows do not need, which libpng would inflate to its end: a
// thousand bytes for each byte of the file.
constexpr std::size_t kMostDataAfterRows = 64 * 1024;
constexpr char kTooMuchData[] = "too much image data";

struct PngState {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t offset;
  std::vector<std::uint8_t>* out;
  char message[256];
  // Reading: the limits, the image data's spans, and what was read of them
  // once every row was decoded.
  std::uint64_t maxPixels = 0;
  const Span* idat = nullptr;
  std::size_t idatCount = 0;
  std::uint64_t idatBytes = 0;
  bool chunksWhole = false;
  bool lastRow = false;
  std::size_t lastRowBytes = 0;
  std::size_t nextSpan = 0;
  std::size_t afterRows = 0;
  // The header's size when it was refused.
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

// A chunk length or CRC as the file stores it.
inline std::uint32_t BigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// True when the PNG at path was written to its end: the signature, then
// whole chunks each with its CRC right, up to IEND. False with why.
bool FileComplete(const std::string& path, std::string& why);

// libpng's error and warning callbacks: the message is kept in the state
// and libpng's frames are left by longjmp.
void PngError(png_structp png, png_const_charp text);
void PngWarning(png_structp, png_const_charp);


// libpng's words (and ours) for an allocation that failed: the machine's
// state, not the file's.
bool OutOfMemory(const char* message);
std::string PngFailure(const char* message);

}  // namespace zarn::io::png
