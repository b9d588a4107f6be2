// Reading and writing frames: PNG (every valid layout, through libpng's own
// transformations) and OpenEXR through the OpenEXR library: scan-line and
// tiled, every compression, half, float and uint channels of any name,
// every part and level.
//
// A frame becomes a host Bitmap of 16-bit RGBA with Z in the float channel
// and the id in the 16-bit channel. EXR frames also keep every channel at
// full precision, so a filter that only moves pixels loses nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hostsdk/bitmap.h"
#include "platform/memory.h"

namespace zarn::io {

enum class FileType { Png, Exr };

// Stored sample types of an EXR channel, as the file format numbers them.
constexpr int kPixelUint = 0;
constexpr int kPixelHalf = 1;
constexpr int kPixelFloat = 2;

// One EXR channel as read, its samples kept as the file stores them so that
// moving a pixel moves its bits (NaN payloads included): half samples in `h`,
// float samples' bits and uint samples in `u`. A subsampled channel holds one
// sample per xSampling x ySampling block of the data window.
struct ExrChannel {
  std::string name;
  int pixelType = kPixelHalf;
  int xSampling = 1;
  int ySampling = 1;
  std::vector<std::uint16_t> h;
  std::vector<std::uint32_t> u;

  std::size_t Size() const { return pixelType == kPixelHalf ? h.size() : u.size(); }
  // n zero samples (0.0 or 0).
  void Resize(std::size_t n);
  // Sample i as a float (uint samples converted).
  float Value(std::size_t i) const;
  // Stores v at i in the channel's type (uint: clamped and truncated).
  void SetValue(std::size_t i, float v);
  bool Subsampled() const { return xSampling != 1 || ySampling != 1; }
};

// A PNG chunk kept as read and written back unchanged: its four-letter
// name, its data, and where it stood (libpng's PNG_HAVE_IHDR,
// PNG_HAVE_PLTE or PNG_AFTER_IDAT).
struct PngChunk {
  std::string name;
  std::vector<std::uint8_t> data;
  int location = 0;
};

// What an EXR channel stands for in the bitmap.
enum class Role { Red, Green, Blue, Alpha, Depth, Id };

// Every part's header of an EXR file as read, and a deep part's samples
// (defined by the EXR codec).
struct ExrHeaders;
struct ExrDeep;

// How a file's depth channel Z is turned into the host's depth.
enum class DepthConvention {
  // Distance in front of the camera, positive, as renderers write it; 1e30
  // or more (or infinity) for no depth. The host's depth is camera-space z,
  // negative in front, so it is negated, and the background is 1e30.
  Distance,
  // Camera-space z already: taken as it is.
  CameraZ,
};

struct Image {
  FileType type = FileType::Png;
  int width = 0;
  int height = 0;
  // PNG: the layout written back: 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA; bit
  // depth 8 or 16. Palette and 1/2/4-bit files read as 8-bit RGB(A) or gray.
  int pngChannels = 4;
  int pngDepth = 16;
  // PNG: colour description (gAMA, cHRM, sRGB, iCCP), pHYs and text chunks.
  std::vector<PngChunk> pngChunks;
  // EXR: the channels read, the compression and windows to write back.
  // The bitmap and the channels with one sample per pixel span the frame
  // as shown: the display window and the data window together with their
  // mirror images about the display window's centre, with `origin` the
  // file coordinates of its top-left pixel. Pixels outside the data window
  // are zero; an operation that moves or draws pixels there moves or grows
  // the data window that is written.
  std::vector<ExrChannel> exr;
  int exrCompression = 3;  // zip
  int origin[2] = {0, 0};
  int dataWindow[4] = {0, 0, 0, 0};
  int displayWindow[4] = {0, 0, 0, 0};
  DepthConvention depth = DepthConvention::Distance;
  // A deep part: each pixel's list of samples; the bitmap then holds none
  // of them and only shows where the part's pixels go.
  std::shared_ptr<ExrDeep> exrDeep;
  float pixelAspect = 1.0f;
  // EXR as read: every part's header, written back as it was; the part and
  // level this image is; and the file's other parts and levels, each an
  // image of its own that goes through the filter after this one.
  std::shared_ptr<const ExrHeaders> exrHeaders;
  int exrPart = 0;
  std::string partName;  // the part's name, empty when it has none
  int exrLevel[2] = {0, 0};
  std::vector<Image> exrLayers;

  std::unique_ptr<Bitmap> bitmap;
  MemoryStorage* storage = nullptr;  // the bitmap's storage

  // The channel of that role, or null.
  ExrChannel* Channel(Role role);
  const ExrChannel* Channel(Role role) const;
};

// The role of an EXR channel name, false for a name zarn does not read.
bool RoleOf(const std::string& name, Role& role);

// The file type a name asks for by its extension (.png, .exr; any case).
bool TypeFromName(const std::string& path, FileType& type);

// The most pixels a frame may claim before anything is allocated for it:
// 16384 x 8192, a 16K lat-long environment and twice an 8K x 8K frame. A
// frame peaks at some 32 bytes a pixel (16-bit PNG) to 90 (float EXR with
// depth and id) while it is read, rendered and written, so one at the limit
// stays within 4 to 12 GB; a header that claims more (a damaged or hostile
// file, most often) is refused at once. The runner's --max-pixels changes it.
constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{16384} * 8192;

// What a reader accepts before it allocates, and how it maps the file's
// conventions onto the host's.
struct ReadLimits {
  // Pixels of every part and level of the file together.
  std::uint64_t maxPixels = kDefaultMaxPixels;
  DepthConvention depth = DepthConvention::Distance;
};

// The reason given for a frame over the pixel limit. claim says what the
// header claims ("the header claims 60000x60000 pixels").
std::string OverPixelLimit(const std::string& claim, std::uint64_t limit);

// Reads a file; false with a reason (without the file name) in error.
bool Read(const std::string& path, Image& image, std::string& error, const ReadLimits& limits = {});
// Decodes bytes already in memory.
bool Decode(const std::vector<std::uint8_t>& bytes, Image& image, std::string& error,
            const ReadLimits& limits = {});

// Encodes the image as type. PNG takes its pixels from the bitmap, at the
// image's PNG layout when it came from a PNG, else 16-bit RGB(A). EXR takes
// the full-precision channels when the image has them, else builds half
// R, G, B, A from the bitmap.
bool Encode(const Image& image, FileType type, std::vector<std::uint8_t>& bytes,
            std::string& error);
// The same, written into an open file as it is encoded; false with the
// whole message ("cannot write (No space left on device)").
bool EncodeTo(const Image& image, FileType type, std::FILE* file, std::string& error);

// A copy of the whole image, its other parts and levels included; false
// with a reason (to unchanged) when memory runs short.
bool Copy(const Image& from, Image& to, std::string& error);

// The header as read, name and value as text: an EXR part's attributes;
// a PNG's bit depth, channels and kept chunks.
std::vector<std::pair<std::string, std::string>> HeaderAttributes(const Image& image);

// Makes an image over a new bitmap of that size; channels as MemoryStorage.
bool Allocate(Image& image, int width, int height, std::uint32_t channels, std::string& error);

// After an operation that did more than move pixels: refreshes the EXR
// channels the bitmap shows from it (colours as value / 65535, Z from the
// float channel, id from the 16-bit channel), keeping every sample whose
// pixel shows what it showed before, and grows the data window over the
// pixels drawn outside it. False for what cannot be repainted (deep and
// subsampled channels), the image unchanged.
bool Repaint(Image& image, std::string& error);
// After an operation that only moved pixels: pixel i took the pixel that
// was at from[i]. Every channel, sample list and extra channel of the
// bitmap moves the same way, and the data window goes where its pixels
// went. False (the image unchanged) when a subsampled channel cannot move
// whole samples that way.
bool MovePixels(Image& image, const std::vector<std::uint32_t>& from, std::string& error);

// Whether pixel i of the bitmap shows the colour that reading the file
// gave pixel from[i] (pixel i itself when from is null), from the EXR
// samples the image keeps. False for an image that keeps none, or when any
// pixel differs: a bitmap changed since it was read.
bool ShowsSamples(const Image& image, const std::vector<std::uint32_t>* from);
// Paints the bitmap's colours from the EXR samples the image keeps, as
// reading the file does: each component from the last channel of its role,
// 0 where none holds it, and alpha opaque inside the data window where no
// channel holds it. False (nothing painted) when a colour channel does not
// span the bitmap.
bool PaintSamples(Image& image);

// The host's depth for a file's Z, and back.
float HostDepth(float fileZ, DepthConvention convention);
float FileDepth(float hostZ, DepthConvention convention);

// Text from a file made safe for a terminal: control bytes, DEL and bytes
// above 0x7E written as \xNN.
std::string Printable(const std::string& text);

// 16-bit colour component of a stored float: clamped to 0..1, rounded; NaN 0.
std::uint16_t ToU16(float v);

// Whole file to memory; false with a reason.
// Makes v hold n elements, value-initialised, asking for large pages
// before the first touch when v grows to a frame's size.
template <typename T>
void ResizeFrameBuffer(std::vector<T>& v, std::size_t n) {
  if (n > v.capacity()) {
    v.reserve(n);
    platform::PreferLargePages(v.data(), n * sizeof(T));
  }
  v.resize(n);
}

// Writes all of bytes into an open file; false with "cannot write (why)".
bool WriteBytes(std::FILE* file, const std::vector<std::uint8_t>& bytes, std::string& error);
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace zarn::io
