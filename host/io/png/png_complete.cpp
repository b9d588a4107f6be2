// Whether a PNG was written to its end, without decoding it: every chunk
// whole with its CRC right, up to IEND. Read a block at a time, so a large
// frame costs its read and a CRC, not its pixels.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/io/png/png_private.h"
#include "host/io/png/zlib_stream.h"
#include "platform/files.h"

namespace zarn::io::png {
namespace {

// With this deleter the file is closed on every return.
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A short read counts as failure, whether it came from end of file or from an error.
bool ReadExactly(std::FILE* file, std::uint8_t* to, std::size_t size) {
  return std::fread(to, 1, size, file) == size;
}

// Chunk names come from the file, so they are made printable before they go into why.
std::string Printable4(const std::uint8_t* name) {
  return Printable(std::string(reinterpret_cast<const char*>(name), 4));
}

}  // namespace

bool FileComplete(const std::string& path, std::string& why) {
  std::unique_ptr<std::FILE, CloseFile> file(platform::OpenUtf8(path, "rb"));
  if (!file) {
    why = "cannot be read";
    return false;
  }
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::uint8_t head[8];
  // Zero bytes is reported as empty, apart from a signature that is short or wrong.
  const std::size_t got = std::fread(head, 1, sizeof(head), file.get());
  if (got == 0) {
    why = "empty";
    return false;
  }
  if (got < sizeof(head) || std::memcmp(head, kSignature, sizeof(head)) != 0) {
    why = "no PNG signature";
    return false;
  }
  std::vector<std::uint8_t> block(std::size_t{1} << 16);
  // Each chunk is an 8-byte head (big-endian length, then a four-byte name), its data, and a
  // 4-byte CRC. The counter only chooses the wording of the first failure.
  for (int chunks = 0;; ++chunks) {
    if (!ReadExactly(file.get(), head, 8)) {
      why = chunks == 0 ? "cut short after its signature" : "cut short before IEND";
      return false;
    }
    const std::uint32_t length = BigEndian32(head);
    const std::string name = Printable4(head + 4);
    // PNG limits a chunk's length to 2^31 - 1.
    if (length > 0x7FFFFFFFu) {
      why = "a chunk length past the PNG limit (" + name + ")";
      return false;
    }
    // The CRC covers the name and the data but not the length. It is built up one 64 KiB block at
    // a time, so a 1 MiB chunk takes 16 reads.
    std::uint32_t crc = Crc32(0, head + 4, 4);
    for (std::uint32_t left = length; left > 0;) {
      const std::size_t take = std::min<std::size_t>(left, block.size());
      if (!ReadExactly(file.get(), block.data(), take)) {
        why = "cut short in its " + name + " chunk";
        return false;
      }
      crc = Crc32(crc, block.data(), take);
      left -= static_cast<std::uint32_t>(take);
    }
    std::uint8_t stored[4];
    if (!ReadExactly(file.get(), stored, 4)) {
      why = "cut short in its " + name + " chunk";
      return false;
    }
    if (BigEndian32(stored) != crc) {
      why = "its " + name + " chunk's CRC does not match";
      return false;
    }
    // The check stops at the first IEND whose CRC matches; bytes after it are not read.
    if (std::memcmp(head + 4, "IEND", 4) == 0) return true;
  }
}

}  // namespace zarn::io::png
