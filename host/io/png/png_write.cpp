// Writing a PNG: libpng filters the rows, and the image data is deflated
// again whole (zlib_stream.h) where that is smaller and faster.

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
#include "host/io/png/zlib_stream.h"

namespace zarn::io {
namespace {

using namespace png;

// libpng's write callback appends to the output vector. png_error is called only after the try
// block has closed, so its longjmp back to PngEncode's setjmp never jumps over a live C++ handler.
void PngWrite(png_structp png, png_bytep source, png_size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  bool grown = true;
  // No exception may cross libpng's C frames.
  try {
    state->out->insert(state->out->end(), source, source + length);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) png_error(png, "out of memory");
}

// Output goes into a vector in memory, so there is nothing to flush.
void PngFlush(png_structp) {}

// Rounds a 16-bit sample to the nearest 8-bit one. For example, 257 gives (65535 + 32767) / 65535
// = 1 and 65535 gives 255, so a value the reader widened as v * 257 comes back as v.
std::uint8_t ToU8(std::uint16_t v) { return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u); }

// One bitmap row in the file's layout (big-endian 16-bit samples).
void PackRow(const BMM_Color_64* pixels, int width, int channels, int depth, std::uint8_t* row) {
  for (int x = 0; x < width; ++x) {
    const BMM_Color_64& p = pixels[x];
    std::uint16_t v[4];
    switch (channels) {
      case 1: v[0] = p.r; break;
      case 2: v[0] = p.r; v[1] = p.a; break;
      case 3: v[0] = p.r; v[1] = p.g; v[2] = p.b; break;
      default: v[0] = p.r; v[1] = p.g; v[2] = p.b; v[3] = p.a; break;
    }
    for (int c = 0; c < channels; ++c) {
      if (depth == 16) {
        *row++ = static_cast<std::uint8_t>(v[c] >> 8);
        *row++ = static_cast<std::uint8_t>(v[c] & 0xFF);
      } else {
        *row++ = ToU8(v[c]);
      }
    }
  }
}

// channels (1 to 4) indexes PngEncode's colour type table. chunks points into the image's kept
// chunk data, which must stay unchanged until PngEncode returns.
struct PngLayout {
  int channels;
  int depth;
  const png_unknown_chunk* chunks;
  int chunkCount;
  int filters;
  int level;  // zlib level for libpng; 0 stores the filtered rows as they are
};

// Returns 0 on success, or 1 with libpng's or our message in state->message.
int PngEncode(PngState* state, const PngLayout* layout, const Image* image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, PngError, PngWarning);
  if (!png) {
    std::snprintf(state->message, sizeof(state->message), "out of memory");
    return 1;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(state->message, sizeof(state->message), "out of memory");
    return 1;
  }
  // volatile so that, after png_error's longjmp returns through setjmp, row still holds the buffer
  // assigned later and can be freed.
  std::uint8_t* volatile row = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(row);
    png_destroy_write_struct(&png, &info);
    return 1;
  }
  // Indexed by channel count. Entry 0 is never used, because EncodePng refuses fewer than one
  // channel.
  const int colorTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                             PNG_COLOR_TYPE_RGB_ALPHA};
  const int width = image->width;
  const int height = image->height;
  png_set_write_fn(png, state, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), layout->depth,
               colorTypes[layout->channels], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kKeptChunks, kKeptChunkCount);
  if (layout->chunkCount > 0) png_set_unknown_chunks(png, info, layout->chunks, layout->chunkCount);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, layout->filters);
  // 0 when the stream is deflated again whole: libpng then writes stored blocks, which
  // RedeflateIdat inflates back to the filtered rows.
  png_set_compression_level(png, layout->level);
  png_write_info(png, info);
  const BMM_Color_64* pixels = image->storage->Pixels();
  // 16-bit RGB(A) goes straight from the bitmap: libpng swaps the bytes and
  // drops the alpha on its own copy of each row.
  const bool direct = layout->depth == 16 && layout->channels >= 3;
  if (direct) {
    if constexpr (std::endian::native == std::endian::little) png_set_swap(png);
    if (layout->channels == 3) png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    // width * 8 fits the largest packed layout, four 16-bit samples. malloc keeps the frame free
    // of anything with a destructor for the longjmp to skip.
    row = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(width) * 8));
    if (!row) png_error(png, "out of memory");
  }
  for (int y = 0; y < height; ++y) {
    const BMM_Color_64* line = pixels + static_cast<std::size_t>(y) * width;
    if (direct) {
      png_write_row(png, reinterpret_cast<png_const_bytep>(line));
    } else {
      PackRow(line, width, layout->channels, layout->depth, row);
      png_write_row(png, row);
    }
  }
  png_write_end(png, nullptr);
  std::free(row);
  png_destroy_write_struct(&png, &info);
  return 0;
}

// The inverse of BigEndian32, for chunk lengths and CRCs.
void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out.insert(out.end(), b, b + 4);
}

// libpng wrote the filtered rows as stored (level 0) deflate blocks: the
// IDAT payloads are inflated back to exactly filteredSize bytes and deflated
// again whole. Every chunk around them stays as libpng wrote it. At most
// three frame-sized buffers are held at once, the bitmap among them.
bool RedeflateIdat(std::vector<std::uint8_t>& png, std::size_t filteredSize, DeflateMode mode, int level,
                   int bands, std::string& error) {
  // Chunks are walked from just past the signature. A length running past the buffer ends the
  // walk.
  constexpr std::size_t kSignature = 8;
  std::size_t at = kSignature;
  std::size_t first = 0;
  std::size_t end = 0;
  // The payloads are joined where they lie, each moved down over the chunk
  // framing before it: the stream needs no buffer of its own.
  std::size_t streamEnd = 0;
  while (at + 12 <= png.size()) {
    const std::size_t length = BigEndian32(&png[at]);
    if (length > png.size() - at - 12) break;
    const bool idat = std::memcmp(&png[at + 4], "IDAT", 4) == 0;
    // first is the first IDAT's length field, and 0 means none was found, since no chunk starts
    // before offset 8. Example: IDATs of 100 and 50 bytes at 33 and 145 give payloads joined at
    // 41..191 and end = 207.
    if (idat && first == 0) streamEnd = (first = at) + 8;
    if (idat) {
      // streamEnd never passes at + 8, because framing has only been removed, so each move goes
      // down or stays put.
      std::memmove(&png[streamEnd], &png[at + 8], length);
      streamEnd += length;
    }
    at += 12 + length;
    if (idat) end = at;
  }
  // Exactly one filter byte plus rowBytes per row. ZlibDecompress fails on any other inflated
  // size.
  std::vector<std::uint8_t> filtered(filteredSize);
  const bool inflated = first != 0 && ZlibDecompress(png.data() + first + 8, streamEnd - (first + 8),
                                                     filtered.data(), filtered.size());
  // head holds the signature and every chunk before the first IDAT. tail holds everything after
  // the last one, IEND among them.
  const std::vector<std::uint8_t> head(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(first));
  const std::vector<std::uint8_t> tail(png.begin() + static_cast<std::ptrdiff_t>(end), png.end());
  // swap with an empty vector frees the capacity, where clear would keep it.
  std::vector<std::uint8_t>().swap(png);
  std::vector<std::vector<std::uint8_t>> deflated;
  if (!inflated || !ZlibCompressPieces(filtered.data(), filtered.size(), mode, level, bands, deflated)) {
    // libpng's own stored stream always inflates and deflates again: what
    // can fail here is memory.
    error = first == 0 ? "cannot encode PNG (libpng wrote no image data)"
                       : "cannot encode PNG (not enough memory to deflate the image data)";
    return false;
  }
  // The filtered rows are freed before the file is rebuilt, leaving the pieces and the bitmap.
  std::vector<std::uint8_t>().swap(filtered);
  // IDAT chunks of at most 1 MiB, as decoders that read chunks whole prefer,
  // taken from the stream's pieces in order; each piece goes once copied.
  constexpr std::size_t kChunk = 1u << 20;
  std::size_t total = 0;
  for (const auto& piece : deflated) total += piece.size();
  // Reserves 12 bytes of framing per started chunk. For example, 2.5 MiB of stream gives 2 + 1 = 3
  // chunks.
  png.reserve(head.size() + total + (total / kChunk + 1) * 12 + tail.size());
  png.assign(head.begin(), head.end());
  std::size_t piece = 0;
  std::size_t offset = 0;
  for (std::size_t done = 0; done < total;) {
    const std::size_t n = std::min(kChunk, total - done);
    PutBigEndian32(png, static_cast<std::uint32_t>(n));
    // The CRC covers the type and the data, 4 + n bytes, so the type's position is kept.
    const std::size_t type = png.size();
    png.insert(png.end(), {'I', 'D', 'A', 'T'});
    // A chunk may span several pieces. offset is the position inside the current piece, and a
    // used-up piece, even an empty one, is freed before moving on.
    for (std::size_t left = n; left > 0;) {
      const std::vector<std::uint8_t>& from = deflated[piece];
      const std::size_t take = std::min(left, from.size() - offset);
      png.insert(png.end(), from.begin() + static_cast<std::ptrdiff_t>(offset),
                 from.begin() + static_cast<std::ptrdiff_t>(offset + take));
      offset += take;
      left -= take;
      if (offset == from.size()) {
        std::vector<std::uint8_t>().swap(deflated[piece++]);
        offset = 0;
      }
    }
    done += n;
    PutBigEndian32(png, Crc32(0, &png[type], 4 + n));
  }
  png.insert(png.end(), tail.begin(), tail.end());
  return true;
}

}  // namespace

bool EncodePng(const Image& image, std::vector<std::uint8_t>& bytes, std::string& error,
               const PngWriteOptions& options) {
  // An image that did not come from a PNG is written as 16-bit RGB, with alpha only when it has an
  // alpha channel. A PNG keeps the channel count and depth it was read with.
  int channels = 4;
  int depth = 16;
  if (image.type == FileType::Png) {
    channels = image.pngChannels;
    depth = image.pngDepth;
  } else {
    channels = image.Channel(Role::Alpha) ? 4 : 3;
  }
  if (image.width <= 0 || image.height <= 0) {
    error = "cannot write an empty image";
    return false;
  }
  if (channels < 1 || channels > 4 || (depth != 8 && depth != 16)) {
    error = "cannot encode PNG (no layout for " + std::to_string(channels) + " channels of " +
            std::to_string(depth) + " bits)";
    return false;
  }
  std::vector<png_unknown_chunk> chunks;
  if (image.type == FileType::Png) {
    for (const PngChunk& kept : image.pngChunks) {
      png_unknown_chunk chunk{};
      // chunk{} zeroes all five name bytes, so a name of four characters or fewer stays
      // terminated. The data is pointed to, not copied.
      std::memcpy(chunk.name, kept.name.data(), std::min<std::size_t>(kept.name.size(), 4));
      chunk.data = const_cast<png_byte*>(kept.data.data());
      chunk.size = kept.data.size();
      chunk.location = static_cast<png_byte>(kept.location);
      chunks.push_back(chunk);
    }
  }
  const bool wide = depth == 16;
  // The requested filter bits are used if any are set. Otherwise 16-bit gets Up alone and 8-bit
  // gets all filters: for example, filters 0 at depth 16 gives kPngFilterUp.
  const int filters = (options.filters & kPngFilterAll) != 0 ? options.filters & kPngFilterAll
                      : wide                                 ? kPngFilterUp
                                                             : kPngFilterAll;
  // Out-of-range levels are pulled in: 0 becomes 1 and 12 becomes 9.
  const int level = std::clamp(options.level, 1, 9);
  PngDeflate how = options.deflate;
  // Automatic picks Runs for 16-bit and Matches for 8-bit. Every mode but Libpng deflates the
  // stream again whole.
  if (how == PngDeflate::Automatic) how = wide ? PngDeflate::Runs : PngDeflate::Matches;
  const bool whole = how != PngDeflate::Libpng;
  int bands = options.bands;
  // hardware_concurrency may report 0, which the clamp turns into one band. There are never more
  // than 16 bands.
  if (bands <= 0) bands = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  PngState state{nullptr, 0, 0, &bytes, {}};
  const PngLayout layout{channels,         depth, chunks.data(), static_cast<int>(chunks.size()), filters,
                         whole ? 0 : level};
  bytes.clear();
  // Example: width 100, 3 channels, 8-bit gives 300 bytes a row. At height 50 that is 50 * 301 =
  // 15050 filtered bytes.
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * channels * (depth / 8);
  const std::size_t filteredSize = static_cast<std::size_t>(image.height) * (rowBytes + 1);
  try {
    // Stored blocks run slightly larger than the filtered rows, hence the 1/128 margin. A
    // reservation that fails is reported here rather than midway through libpng's writes.
    bytes.reserve((whole ? filteredSize + filteredSize / 128 : filteredSize / 2) + 4096);
  } catch (const std::bad_alloc&) {
    error = "cannot encode PNG (not enough memory)";
    return false;
  }
  if (PngEncode(&state, &layout, &image) != 0) {
    error = std::string("cannot encode PNG (") + (OutOfMemory(state.message) ? "not enough memory" : state.message) +
            ")";
    return false;
  }
  bool redeflated = true;
  try {
    // RedeflateIdat sets error itself when it returns false. Allocation failures from its vectors
    // are caught here.
    redeflated = !whole || RedeflateIdat(bytes, filteredSize,
                                         how == PngDeflate::Runs ? DeflateMode::Runs : DeflateMode::Matches,
                                         level, bands, error);
  } catch (const std::bad_alloc&) {
    redeflated = false;
    error = "cannot encode PNG (not enough memory)";
  }
  if (!redeflated) {
    // A failed encode leaves no partial file in bytes.
    bytes.clear();
    return false;
  }
  return true;
}


}  // namespace zarn::io
