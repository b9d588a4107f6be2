// Whole buffers through libdeflate: two to three times zlib's speed, and a
// little smaller at the same level.
#include <libdeflate.h>

#include <algorithm>
#include <memory>

#include "host/io/png/zlib_stream.h"

namespace zarn::io {

bool DeflateWhole(const std::uint8_t* data, std::size_t size, int level, std::vector<std::uint8_t>& out) {
  struct Free {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  const std::unique_ptr<libdeflate_compressor, Free> compressor(
      libdeflate_alloc_compressor(std::clamp(level, 1, 9)));
  if (!compressor) return false;
  out.resize(libdeflate_zlib_compress_bound(compressor.get(), size));
  const std::size_t written = libdeflate_zlib_compress(compressor.get(), data, size, out.data(), out.size());
  out.resize(written);
  return written > 0;
}

bool InflateWhole(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t outSize) {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  const std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) return false;
  // No actual size asked for: anything but exactly outSize bytes fails.
  return libdeflate_zlib_decompress(decompressor.get(), data, size, out, outSize, nullptr) ==
         LIBDEFLATE_SUCCESS;
}

const char* WholeLibrary() { return "libdeflate"; }

}  // namespace zarn::io
