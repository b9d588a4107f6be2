// Reading a PNG: libpng decodes every valid layout into the bitmap, after
// the header and the image data's size are checked against the limits.

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "host/io/codec.h"
#include "host/io/png/zlib_stream.h"
#include "host/io/png/png_private.h"

namespace zarn::io {
namespace {

using namespace png;

void PngRead(png_structp png, png_bytep destination, png_size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (length > state->size - state->offset) {
    png_error(png, "file is truncated");
  }
  const std::size_t begin = state->offset;
  const std::size_t end = begin + length;
  if (state->lastRow) {
    // Reads go forward, so the spans already passed are never looked at again.
    while (state->nextSpan < state->idatCount && state->idat[state->nextSpan].end <= begin) ++state->nextSpan;
    for (std::size_t i = state->nextSpan; i < state->idatCount && state->idat[i].begin < end; ++i)
      state->afterRows += std::min(end, state->idat[i].end) - std::max(begin, state->idat[i].begin);
    if (state->afterRows > state->lastRowBytes + kMostDataAfterRows) png_error(png, kTooMuchData);
  }
  std::memcpy(destination, state->data + begin, length);
  state->offset = end;
}

void CopyChunks(png_structp png, png_infop info, std::vector<PngChunk>& chunks) {
  png_unknown_chunkp list = nullptr;
  const int count = png_get_unknown_chunks(png, info, &list);
  for (int i = 0; i < count; ++i) {
    PngChunk chunk;
    chunk.name.assign(reinterpret_cast<const char*>(list[i].name), 4);
    chunk.data.assign(list[i].data, list[i].data + list[i].size);
    chunk.location = list[i].location;
    chunks.push_back(std::move(chunk));
  }
}

enum PngDecodeResult {
  kDecoded,
  kLibpngError,    // message in state
  kNoBitmap,       // error says why
  kTooWide,        // a side above 65535; the size in state
  kTooManyPixels,  // above state->maxPixels
  kTooLittleData,  // the image data cannot hold the rows
};

// Deflate gives back at most 1032 bytes for a byte of its stream (a
// 258-byte match in two bits), so image data holds at most that many times
// its size.
constexpr std::uint64_t kMostInflation = 1032;

// Decodes into a new bitmap of the image.
int PngDecode(PngState* state, Image* image, std::string* error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, PngError, PngWarning);
  if (!png) {
    std::snprintf(state->message, sizeof(state->message), "out of memory");
    return kLibpngError;
  }
  png_infop info = png_create_info_struct(png);
  png_infop end = png_create_info_struct(png);
  if (!info || !end) {
    png_destroy_read_struct(&png, &info, &end);
    std::snprintf(state->message, sizeof(state->message), "out of memory");
    return kLibpngError;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &end);
    return kLibpngError;
  }
  png_set_read_fn(png, state, PngRead);
  // The size is judged here, after libpng has checked the header.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kKeptChunks, kKeptChunkCount);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int colorType = png_get_color_type(png, info);
  const std::uint64_t claimed = static_cast<std::uint64_t>(width) * height;
  const std::uint64_t storedBits = claimed * png_get_channels(png, info) * static_cast<std::uint64_t>(depth);
  int refused = kDecoded;
  if (width > 65535 || height > 65535) refused = kTooWide;
  else if (claimed > state->maxPixels) refused = kTooManyPixels;
  else if (state->chunksWhole && (storedBits + 7) / 8 > (state->idatBytes + 1) * kMostInflation)
    refused = kTooLittleData;
  if (refused != kDecoded) {
    state->width = width;
    state->height = height;
    png_destroy_read_struct(&png, &info, &end);
    return refused;
  }
  const bool colour = (colorType & PNG_COLOR_MASK_COLOR) != 0;
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  // Every layout becomes 16-bit RGBA in the machine's byte order: the
  // bitmap's own pixels, so libpng writes the rows in place.
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  png_set_tRNS_to_alpha(png);
  png_set_expand_16(png);  // 8-bit v becomes v * 257
  png_set_gray_to_rgb(png);
  if (!alpha) png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  if constexpr (std::endian::native == std::endian::little) png_set_swap(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * sizeof(BMM_Color_64))
    png_error(png, "unexpected row size");

  if (!Allocate(*image, static_cast<int>(width), static_cast<int>(height), 0, *error)) {
    png_destroy_read_struct(&png, &info, &end);
    return kNoBitmap;
  }
  image->type = FileType::Png;
  image->pngChannels = (colour ? 3 : 1) + (alpha ? 1 : 0);
  image->pngDepth = depth == 16 ? 16 : 8;
  // Row by row as png_read_image does, so the read callback knows when the
  // last row is asked for.
  BMM_Color_64* pixels = image->storage->Pixels();
  state->lastRowBytes = static_cast<std::size_t>(width) * sizeof(BMM_Color_64) + 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      state->lastRow = pass == passes - 1 && y == height - 1;
      png_read_row(png, reinterpret_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * width), nullptr);
    }
  }
  png_read_end(png, end);
  bool copied = true;
  // libpng's structures go whatever happens to the copies.
  try {
    CopyChunks(png, info, image->pngChunks);
    CopyChunks(png, end, image->pngChunks);
  } catch (const std::bad_alloc&) {
    copied = false;
  }
  png_destroy_read_struct(&png, &info, &end);
  if (!copied) {
    *error = "not enough memory to read this PNG";
    return kNoBitmap;
  }
  return kDecoded;
}


// The image data's spans, and whether every chunk up to IEND (or the end
// of the bytes) is whole.
bool FindImageData(const std::vector<std::uint8_t>& bytes, std::vector<Span>& idat) {
  std::size_t at = 8;
  while (bytes.size() - at >= 12) {
    const std::uint32_t length = BigEndian32(&bytes[at]);
    if (length > PNG_UINT_31_MAX || length > bytes.size() - at - 12) return false;
    const std::uint8_t* type = &bytes[at + 4];
    if (std::memcmp(type, "IDAT", 4) == 0) idat.push_back({at + 8, at + 8 + length});
    if (std::memcmp(type, "IEND", 4) == 0) return true;
    at += 12 + static_cast<std::size_t>(length);
  }
  return at == bytes.size();
}

std::string SizeText(png_uint_32 width, png_uint_32 height) {
  return std::to_string(width) + "x" + std::to_string(height);
}
}  // namespace

bool DecodePng(const std::vector<std::uint8_t>& bytes, Image& image, std::string& error,
               const ReadLimits& limits) {
  std::vector<Span> idat;
  PngState state{bytes.data(), bytes.size(), 0, nullptr, {}};
  state.chunksWhole = FindImageData(bytes, idat);
  state.idat = idat.data();
  state.idatCount = idat.size();
  for (const Span& span : idat) state.idatBytes += span.end - span.begin;
  state.maxPixels = limits.maxPixels;
  Image decoded;
  const int result = PngDecode(&state, &decoded, &error);
  switch (result) {
    case kDecoded: image = std::move(decoded); return true;
    case kLibpngError:
      error = std::strcmp(state.message, kTooMuchData) == 0
                  ? "corrupt PNG (its image data goes on past the last row)"
                  : PngFailure(state.message);
      break;
    case kTooWide:
      error = "unsupported PNG size (" + SizeText(state.width, state.height) +
              "); zarn reads 1 to 65535 pixels each way";
      break;
    case kTooManyPixels:
      error = OverPixelLimit("the header claims " + SizeText(state.width, state.height) + " pixels",
                             limits.maxPixels);
      break;
    case kTooLittleData:
      error = "truncated PNG (" + std::to_string(state.idatBytes) + " bytes of image data cannot hold " +
              SizeText(state.width, state.height) + " pixels)";
      break;
    default:  // kNoBitmap: error says why
      break;
  }
  return false;
}


}  // namespace zarn::io
