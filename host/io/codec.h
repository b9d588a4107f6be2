// The runner's image formats as codecs: each says how its files are
// recognised, read and written, what it can hold, and how what it keeps of
// a file beside the bitmap (chunks, parts, channels, windows) follows the
// pixels when an operation moves or repaints them. The registry lists them;
// the extension check, the messages and the list of formats come from it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/io/image_io.h"

namespace zarn::io {

class Codec {
 public:
  virtual ~Codec() = default;
  virtual FileType Type() const = 0;
  // "PNG", "OpenEXR".
  virtual const char* Name() const = 0;
  // The file name extension, lower case, without the dot.
  virtual const char* Extension() const = 0;
  // True when the bytes begin as this format's files do.
  virtual bool Probe(const std::vector<std::uint8_t>& bytes) const = 0;
  virtual bool Decode(const std::vector<std::uint8_t>& bytes, Image& image, std::string& error,
                      const ReadLimits& limits) const = 0;
  virtual bool Encode(const Image& image, std::vector<std::uint8_t>& bytes, std::string& error) const = 0;
  // Encodes straight into an open file, so that the encoded file is never
  // held whole; false with the whole message, "cannot write (...)" where
  // the file refused bytes. By default through Encode.
  virtual bool EncodeTo(const Image& image, std::FILE* file, std::string& error) const;
  // Whether channels beyond RGBA (depth, ids, any other) can be written.
  virtual bool HoldsExtraChannels() const = 0;
  // The pixels the header at the start of a file claims, every part and
  // level together; false when the bytes hold no size.
  virtual bool ClaimedPixels(const std::vector<std::uint8_t>& bytes, std::uint64_t& pixels) const = 0;
  // Bytes a frame of this type takes at its peak for each of its pixels,
  // while it is read, rendered and written (the bitmap, the file's own
  // samples, the encoded file).
  virtual std::uint64_t PeakBytesPerPixel() const = 0;
  // A cheap structural check that the file at path was written to its end
  // (no pixels decoded); false with why ("empty", "cut short in its IDAT
  // chunk").
  virtual bool Complete(const std::string& path, std::string& why) const = 0;
  // What the codec keeps beside the bitmap follows the pixels: see
  // io::MovePixels and io::Repaint. The bitmap's own extra channels are
  // moved by the caller.
  virtual bool AfterMove(Image& image, const std::vector<std::uint32_t>& from, std::string& error) const = 0;
  virtual bool AfterRepaint(Image& image, std::string& error) const = 0;
};

// Every codec, in the order formats are listed.
const std::vector<const Codec*>& Codecs();
const Codec& CodecFor(FileType type);
// The codec whose extension the name has (any case), or null.
const Codec* CodecForName(const std::string& path);
// The codec whose files begin as these bytes do, or null.
const Codec* CodecForBytes(const std::vector<std::uint8_t>& bytes);
// "cannot tell the image type from the name (use .png or .exr)".
std::string UnknownTypeMessage();

// The codecs themselves (png/, exr/).
const Codec& PngCodec();
const Codec& ExrCodec();

}  // namespace zarn::io
