/*
 * Holds the shared parts of frame reading and writing: converting EXR samples, looking up channel
 * roles, allocating bitmaps, converting depth, reading whole files, and handing decode, encode and
 * post-operation work to a codec. The codec is chosen from the bytes when decoding and from a
 * FileType otherwise. Read runs ReadFile and then Decode, which probes the bytes for a codec and
 * passes any reason it gives through Printable. MovePixels lets the codec move its own data first
 * and then gathers the bitmap's extra channels, while Repaint leaves everything to the codec.
 * Failures return false with a reason in error; Allocate and ReadFile catch bad_alloc instead of
 * letting it escape.
 */
#include "host/io/image_io.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include <Imath/half.h>

#include "host/io/codec.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace zarn::io {

// Both vectors are cleared so that only the one matching the channel's type holds samples.
// ResizeFrameBuffer value-initialises, so every sample is zero bits: 0.0 for half or float, 0 for
// uint.
void ExrChannel::Resize(std::size_t n) {
  h.clear();
  u.clear();
  if (pixelType == kPixelHalf)
    ResizeFrameBuffer(h, n);
  else
    ResizeFrameBuffer(u, n);
}

// Float samples kept as raw bits in u are reinterpreted, not converted. Uint samples are converted
// by value, so values above 2^24 lose their low bits.
float ExrChannel::Value(std::size_t i) const {
  if (pixelType == kPixelHalf) return static_cast<float>(Imath::half(Imath::half::FromBits, h[i]));
  if (pixelType == kPixelUint) return static_cast<float>(u[i]);
  return std::bit_cast<float>(u[i]);
}

void ExrChannel::SetValue(std::size_t i, float v) {
  if (pixelType == kPixelHalf) {
    h[i] = Imath::half(v).bits();
  } else if (pixelType == kPixelUint) {
    // `!(v > 0)` sends NaN and negatives to 0, values at or above 4294967295 clamp to it, and the
    // rest truncate: 3.9 becomes 3.
    u[i] = !(v > 0.0f) ? 0u : v >= 4294967295.0f ? 4294967295u : static_cast<std::uint32_t>(v);
  } else {
    u[i] = std::bit_cast<std::uint32_t>(v);
  }
}

// Returns the first channel whose name maps to the role; names RoleOf does not know are skipped.
ExrChannel* Image::Channel(Role role) {
  for (ExrChannel& c : exr) {
    Role r;
    if (RoleOf(c.name, r) && r == role) return &c;
  }
  return nullptr;
}

// Reuses the non-const search, which reads the channels and changes nothing.
const ExrChannel* Image::Channel(Role role) const { return const_cast<Image*>(this)->Channel(role); }

bool RoleOf(const std::string& name, Role& role) {
  if (name == "R") role = Role::Red;
  else if (name == "G") role = Role::Green;
  else if (name == "B") role = Role::Blue;
  else if (name == "A") role = Role::Alpha;
  else if (name == "Z") role = Role::Depth;
  else if (name == "id" || name == "objectId") role = Role::Id;
  else return false;
  return true;
}

// Adding 0.5 rounds to nearest: 0.5 gives 32767.5 + 0.5 = 32768.
std::uint16_t ToU16(float v) {
  if (!(v > 0.0f)) return 0;  // NaN and negatives
  if (v >= 1.0f) return 65535;
  return static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
}

// A null storage and a throwing bitmap give the same reason; the image is filled in only when both
// succeed, so on failure it is unchanged.
bool Allocate(Image& image, int width, int height, std::uint32_t channels, std::string& error) {
  auto storage = MemoryStorage::Create(width, height, channels);
  std::unique_ptr<Bitmap> bitmap;
  if (storage) {
    // Callers hold C libraries' state across this call: answer, never throw.
    try {
      bitmap = std::make_unique<Bitmap>(std::move(storage));
    } catch (const std::bad_alloc&) {
    }
  }
  if (!bitmap) {
    error = "not enough memory for a " + std::to_string(width) + "x" + std::to_string(height) + " image";
    return false;
  }
  image.width = width;
  image.height = height;
  // The storage was moved into the bitmap, so its pointer comes back through Bitmap::Storage; it
  // is a MemoryStorage because that is what was created above.
  image.storage = static_cast<MemoryStorage*>(bitmap->Storage());
  image.bitmap = std::move(bitmap);
  return true;
}

float HostDepth(float fileZ, DepthConvention convention) {
  if (convention == DepthConvention::CameraZ) return fileZ;
  // Distance: a file Z of 5 gives a host depth of -5; 1e30 or more, infinity included, gives the
  // background 1e30.
  return fileZ >= 1e30f ? 1e30f : -fileZ;
}

float FileDepth(float hostZ, DepthConvention convention) {
  if (convention == DepthConvention::CameraZ) return hostZ;
  // The inverse: a host depth of 1e30 or more is written as infinity, and -5 becomes 5.
  return hostZ >= 1e30f ? std::numeric_limits<float>::infinity() : -hostZ;
}

std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // Each byte outside 0x20..0x7E becomes four characters, so byte 0x1B is written as \x1b.
    if (b < 0x20 || b > 0x7E) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

namespace {

// values[i] = values[from[i]] for a bitmap channel of from.size() values.
template <typename T>
void Gather(T* values, const std::vector<std::uint32_t>& from) {
  // The old values are copied first because later moves read positions that are already
  // overwritten; every entry of from must be below from.size().
  std::vector<T> in(values, values + from.size());
  for (std::size_t i = 0; i < from.size(); ++i) values[i] = in[from[i]];
}

}  // namespace

bool MovePixels(Image& image, const std::vector<std::uint32_t>& from, std::string& error) {
  // There must be one entry per pixel. The codec moves first, so when it refuses, the bitmap's
  // channels have not moved yet.
  if (from.size() != static_cast<std::size_t>(image.width) * image.height) {
    error = "the moves do not cover the image";
    return false;
  }
  if (!CodecFor(image.type).AfterMove(image, from, error)) return false;
  if (float* depth = image.storage->FloatChannel()) Gather(depth, from);
  if (std::uint16_t* id = image.storage->U16Channel()) Gather(id, from);
  if (std::uint8_t* bytes = image.storage->ByteChannel()) Gather(bytes, from);
  return true;
}

bool Repaint(Image& image, std::string& error) { return CodecFor(image.type).AfterRepaint(image, error); }

bool WriteBytes(std::FILE* file, const std::vector<std::uint8_t>& bytes, std::string& error) {
  errno = 0;
  // An empty vector succeeds without calling fwrite. errno is cleared first so the reason reflects
  // this write.
  if (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return true;
  error = std::string("cannot write (") + std::strerror(errno) + ")";
  return false;
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::FILE* file = platform::OpenUtf8(path, "rb");
  if (!file) {
    // ENOENT gets its own wording; any other error uses strerror.
    error = errno == ENOENT ? "no such file" : std::strerror(errno);
    return false;
  }
  bytes.clear();
  // Straight into a vector of the file's size; whatever follows (a file
  // that grew, or one whose size is unknown) after it.
  std::error_code ec;
  // The first read asks for the file's size, capped at 1 GiB. If the size query fails, the size is
  // 0 and everything is read in 64 KiB blocks.
  const std::uintmax_t expected = std::filesystem::file_size(platform::PathFromUtf8(path), ec);
  const std::size_t size =
      ec ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(expected, std::uintmax_t{1} << 30));
  try {
    ResizeFrameBuffer(bytes, size);
    // fread may return fewer bytes than asked, and the vector shrinks to what arrived. Blocks are
    // appended only when the first read filled it, since a shorter read means the end or an error
    // was reached.
    bytes.resize(size ? std::fread(bytes.data(), 1, size, file) : 0);
    if (bytes.size() == size) {
      std::uint8_t buffer[65536];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
  } catch (const std::bad_alloc&) {
    // The file must be closed here, because this path returns before the close below.
    std::fclose(file);
    bytes.clear();
    error = "not enough memory to read the file";
    return false;
  }
  // ferror is checked once all reads are done; a read error gives false even though bytes holds
  // what was read.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "read error";
    return false;
  }
  return true;
}

std::string OverPixelLimit(const std::string& claim, std::uint64_t limit) {
  return claim + ", more than the limit of " + std::to_string(limit) +
         " pixels a frame (--max-pixels N raises it)";
}

bool Decode(const std::vector<std::uint8_t>& bytes, Image& image, std::string& error,
            const ReadLimits& limits) {
  const Codec* codec = CodecForBytes(bytes);
  if (!codec) {
    std::string names;
    // Joins every codec's name with " or " to form the reason, so with two codecs it reads "not a
    // <first> or <second> image".
    for (const Codec* c : Codecs()) names += std::string(names.empty() ? "" : " or ") + c->Name();
    error = bytes.empty() ? "empty file" : "not a " + names + " image";
    return false;
  }
  if (codec->Decode(bytes, image, error, limits)) return true;
  // Reasons quote names and text from the file.
  error = Printable(error);
  return false;
}

bool Read(const std::string& path, Image& image, std::string& error, const ReadLimits& limits) {
  std::vector<std::uint8_t> bytes;
  // Decode runs only when ReadFile succeeded. The buffer's pages are discarded either way.
  const bool read = ReadFile(path, bytes, error) && Decode(bytes, image, error, limits);
  platform::DiscardPages(bytes.data(), bytes.capacity());
  return read;
}

bool Encode(const Image& image, FileType type, std::vector<std::uint8_t>& bytes, std::string& error) {
  // Both encode entry points refuse an image without storage, then pick the codec by the requested
  // type rather than image.type.
  if (!image.storage) {
    error = "no image";
    return false;
  }
  return CodecFor(type).Encode(image, bytes, error);
}

bool EncodeTo(const Image& image, FileType type, std::FILE* file, std::string& error) {
  if (!image.storage) {
    error = "no image";
    return false;
  }
  return CodecFor(type).EncodeTo(image, file, error);
}

}  // namespace zarn::io
