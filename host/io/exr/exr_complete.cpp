// Whether an OpenEXR file was written to its end, without decoding it:
// OpenEXR's core library reads the headers and the offset table, and each
// chunk's leader must lie where the table says, with its bytes inside the
// file. A file cut short or whose table was never filled in (OpenEXR
// writes it last) fails.
#include <openexr.h>

#include <filesystem>

#include "host/io/exr/exr_private.h"
#include "platform/files.h"

namespace zarn::io::exr {
namespace {

// An error handler that drops every message OpenEXR would report, so a failed check speaks only
// through the reason FileComplete puts in why.
void Quiet(exr_const_context_t, exr_result_t, const char*) {}

// A chunk passes only when its info was read and its packed bytes, packed_size of them from
// data_offset, end at or before the file's end. The test subtracts from fileSize rather than
// adding offset and size, so a huge claimed offset cannot wrap around.
bool ChunkInside(exr_result_t read, const exr_chunk_info_t& chunk, std::uint64_t fileSize) {
  if (read != EXR_ERR_SUCCESS || chunk.data_offset > fileSize || chunk.packed_size > fileSize - chunk.data_offset)
    return false;
  // Deep chunks also give a table of sample counts, bounded the same way; an offset of zero is
  // taken to mean there is no such table.
  const std::uint64_t counts = chunk.sample_count_data_offset;
  return counts == 0 ||
         (counts <= fileSize && chunk.sample_count_table_size <= fileSize - counts);
}

// Scan-line parts take one chunk for every scanlines-per-chunk lines of the data window. A window
// with y from 0 to 99 and 16 lines a chunk gives 7 chunks, at y 0, 16, and so on up to 96. A count
// below 1 is refused, since the loop would then never advance.
bool PartComplete(exr_context_t file, int part, std::uint64_t fileSize) {
  exr_storage_t storage;
  if (exr_get_storage(file, part, &storage) != EXR_ERR_SUCCESS) return false;
  exr_chunk_info_t chunk;
  if (storage == EXR_STORAGE_SCANLINE || storage == EXR_STORAGE_DEEP_SCANLINE) {
    exr_attr_box2i_t window;
    int32_t lines = 0;
    if (exr_get_data_window(file, part, &window) != EXR_ERR_SUCCESS ||
        exr_get_scanlines_per_chunk(file, part, &lines) != EXR_ERR_SUCCESS || lines < 1)
      return false;
    // y is a long long so that stepping past a max.y near the top of int cannot overflow.
    for (long long y = window.min.y; y <= window.max.y; y += lines)
      if (!ChunkInside(exr_read_scanline_chunk_info(file, part, static_cast<int>(y), &chunk), chunk, fileSize))
        return false;
    return true;
  }
  uint32_t tileWidth = 0, tileHeight = 0;
  exr_tile_level_mode_t levelMode;
  exr_tile_round_mode_t roundMode;
  int32_t levelsX = 0, levelsY = 0;
  if (exr_get_tile_descriptor(file, part, &tileWidth, &tileHeight, &levelMode, &roundMode) != EXR_ERR_SUCCESS ||
      exr_get_tile_levels(file, part, &levelsX, &levelsY) != EXR_ERR_SUCCESS || tileWidth == 0 || tileHeight == 0)
    return false;
  for (int32_t ly = 0; ly < levelsY; ++ly)
    for (int32_t lx = 0; lx < levelsX; ++lx) {
      // A MIP map has only the levels on the diagonal.
      if (levelMode != EXR_TILE_RIPMAP_LEVELS && lx != ly) continue;
      int32_t width = 0, height = 0;
      if (exr_get_level_sizes(file, part, lx, ly, &width, &height) != EXR_ERR_SUCCESS) return false;
      // Tiles across and down are the level's size rounded up to whole tiles. A level 100 wide
      // with 64-wide tiles needs 2 across.
      const long long across = (static_cast<long long>(width) + tileWidth - 1) / tileWidth;
      const long long down = (static_cast<long long>(height) + tileHeight - 1) / tileHeight;
      for (long long ty = 0; ty < down; ++ty)
        for (long long tx = 0; tx < across; ++tx)
          if (!ChunkInside(exr_read_tile_chunk_info(file, part, static_cast<int>(tx), static_cast<int>(ty), lx, ly,
                                                    &chunk),
                           chunk, fileSize))
            return false;
    }
  return true;
}

}  // namespace

// The size is read first, so a missing or empty file is reported without opening it through
// OpenEXR. Every chunk is then bounded by that size.
bool FileComplete(const std::string& path, std::string& why) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(platform::PathFromUtf8(path), ec);
  if (ec) {
    why = "cannot be read (" + ec.message() + ")";
    return false;
  }
  if (size == 0) {
    why = "empty";
    return false;
  }
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.error_handler_fn = Quiet;
  exr_context_t file = nullptr;
  // The context is finished on this failure path as on success.
  if (exr_start_read(&file, path.c_str(), &init) != EXR_ERR_SUCCESS) {
    exr_finish(&file);
    why = "its OpenEXR header is incomplete or unreadable";
    return false;
  }
  int parts = 0;
  // A file with no parts counts as incomplete. The loop stops at the first part that fails.
  bool complete = exr_get_count(file, &parts) == EXR_ERR_SUCCESS && parts > 0;
  for (int part = 0; complete && part < parts; ++part) complete = PartComplete(file, part, size);
  exr_finish(&file);
  if (!complete) why = "cut short: not every chunk of its offset table is in the file";
  return complete;
}

}  // namespace zarn::io::exr
