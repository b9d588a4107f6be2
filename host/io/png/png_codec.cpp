// PNG frames through libpng. Every valid layout is decoded by libpng's own
// transformations straight into the bitmap's 16-bit RGBA pixels; the file's
// colour description, pHYs and text chunks are kept as read and written back.
// Reading (png_read.cpp) and writing with its re-deflate (png_write.cpp)
// share the callbacks here.
#include <cstdio>
#include <cstring>

#include "host/io/codec.h"
#include "host/io/png/png_private.h"

namespace zarn::io {
namespace png {

void PngError(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof(state->message), "%s", text ? text : "error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

bool OutOfMemory(const char* message) {
  return std::strcmp(message, "Out of memory") == 0 || std::strcmp(message, "Out of Memory") == 0 ||
         std::strcmp(message, "out of memory") == 0;
}

std::string PngFailure(const char* message) {
  if (std::strcmp(message, "file is truncated") == 0) return "truncated PNG";
  if (OutOfMemory(message)) return "not enough memory to read this PNG";
  return std::string("corrupt PNG (") + message + ")";
}


}  // namespace png

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A PNG keeps its chunks beside the bitmap, which follow no pixel.
class Png final : public Codec {
 public:
  FileType Type() const override { return FileType::Png; }
  const char* Name() const override { return "PNG"; }
  const char* Extension() const override { return "png"; }
  bool Probe(const std::vector<std::uint8_t>& bytes) const override {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
  }
  bool Decode(const std::vector<std::uint8_t>& bytes, Image& image, std::string& error,
              const ReadLimits& limits) const override {
    return DecodePng(bytes, image, error, limits);
  }
  bool Encode(const Image& image, std::vector<std::uint8_t>& bytes, std::string& error) const override {
    return EncodePng(image, bytes, error);
  }
  bool HoldsExtraChannels() const override { return false; }
  bool ClaimedPixels(const std::vector<std::uint8_t>& bytes, std::uint64_t& pixels) const override {
    // The signature, then IHDR's length and name, then its width and height.
    if (!Probe(bytes) || bytes.size() < 24 || std::memcmp(&bytes[12], "IHDR", 4) != 0) return false;
    pixels = std::uint64_t{png::BigEndian32(&bytes[16])} * png::BigEndian32(&bytes[20]);
    return pixels > 0;
  }
  bool Complete(const std::string& path, std::string& why) const override {
    return png::FileComplete(path, why);
  }
  // 16-bit RGBA at most: the file's bytes, the bitmap, and the writer's
  // stored and filtered rows or their deflated bands (28 measured at
  // 8192 x 8192).
  std::uint64_t PeakBytesPerPixel() const override { return 32; }
  bool AfterMove(Image&, const std::vector<std::uint32_t>&, std::string&) const override { return true; }
  bool AfterRepaint(Image&, std::string&) const override { return true; }
};

}  // namespace

const Codec& PngCodec() {
  static const Png codec;
  return codec;
}

}  // namespace zarn::io

