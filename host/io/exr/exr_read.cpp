// Reading an OpenEXR file: every part and level becomes an image, level 0
// of each part held as the frame is shown (see FrameWindow).
#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfInputPart.h>
#include <ImfPartType.h>
#include <ImfTiledInputPart.h>
#include <ImfVersion.h>

#include <algorithm>
#include <cmath>

#include "host/io/exr/exr_codec.h"
#include "host/io/exr/exr_private.h"

namespace zarn::io {
namespace exr {

bool IsTiled(const Imf::Header& header) {
  // A header without a type attribute is judged only by whether it has a tile description. Tiled
  // and deep tiled types both count as tiled.
  if (!header.hasType()) return header.hasTileDescription();
  return header.type() == Imf::TILEDIMAGE || header.type() == Imf::DEEPTILE;
}

// A header without a type attribute is never counted as deep.
bool IsDeep(const Imf::Header& header) { return header.hasType() && Imf::isDeepData(header.type()); }

// Each axis is widened, symmetrically about the display window's centre, until it covers both
// windows. For example, with display 0..99 and data 20..120 on x: low = min(20, 0, 99-120 = -21) =
// -21, high = 99-(-21) = 120, so the frame is -21..120.
Imath::Box2i FrameWindow(const Imath::Box2i& data, const Imath::Box2i& display) {
  // Reflections are taken in 64 bits; a window too far off is refused by
  // its size afterwards.
  auto side = [](long long d0, long long d1, long long w0, long long w1, int& lo, int& hi) {
    const long long low = std::min({w0, d0, d0 + d1 - w1});
    // The high edge mirrors the low one about d0 + d1, which keeps the display window centred in
    // the frame.
    const long long high = d0 + d1 - low;
    // Clamping only keeps the cast defined. A clamped result is then refused by CheckWindow as too
    // large.
    lo = static_cast<int>(std::clamp<long long>(low, INT32_MIN, INT32_MAX));
    hi = static_cast<int>(std::clamp<long long>(high, INT32_MIN, INT32_MAX));
  };
  Imath::Box2i frame;
  side(display.min.x, display.max.x, data.min.x, data.max.x, frame.min.x, frame.max.x);
  side(display.min.y, display.max.y, data.min.y, data.max.y, frame.min.y, frame.max.y);
  return frame;
}

}  // namespace exr

namespace {

using exr::IsDeep;
using exr::IsTiled;

// Width and height are formed in 64 bits, so an inverted or extreme box cannot overflow. Both must
// be at least 1 and at most kMaxSide; on failure the message is written to error.
bool CheckWindow(const Imath::Box2i& window, std::string& error) {
  const long long w = static_cast<long long>(window.max.x) - window.min.x + 1;
  const long long h = static_cast<long long>(window.max.y) - window.min.y + 1;
  if (w <= 0 || h <= 0 || w > exr::kMaxSide || h > exr::kMaxSide) {
    error = "unsupported OpenEXR size (" + std::to_string(w) + "x" + std::to_string(h) +
            "); zarn reads 1 to 65535 pixels each way";
    return false;
  }
  return true;
}

// Gives a label for error messages, such as part 2 ('name').
std::string PartName(const Imf::Header& header, int part) {
  std::string name = "part " + std::to_string(part);
  if (header.hasName()) name += " ('" + header.name() + "')";
  return name;
}

// The channels of a header. Channels with one sample per pixel get room
// for the frame window; subsampled ones for their samples of the data
// window, which OpenEXR requires to be whole blocks of their sampling.
bool ChannelsOf(const Imf::Header& header, const Imath::Box2i& frame, std::vector<ExrChannel>& channels,
                std::string& error) {
  // The output is cleared first, so a vector that was used before starts out empty.
  channels.clear();
  const Imath::Box2i& data = header.dataWindow();
  const std::size_t framePixels =
      static_cast<std::size_t>(frame.max.x - frame.min.x + 1) * static_cast<std::size_t>(frame.max.y - frame.min.y + 1);
  for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
    const Imf::Channel& info = it.channel();
    ExrChannel c;
    c.name = it.name();
    c.pixelType = static_cast<int>(info.type);
    c.xSampling = info.xSampling;
    c.ySampling = info.ySampling;
    if (c.Subsampled()) {
      const long long w = data.max.x - data.min.x + 1LL, h = data.max.y - data.min.y + 1LL;
      // The test xSampling < 1 comes first, so the modulo operations that follow it never divide
      // by zero.
      if (c.xSampling < 1 || c.ySampling < 1 || data.min.x % c.xSampling != 0 || data.min.y % c.ySampling != 0 ||
          w % c.xSampling != 0 || h % c.ySampling != 0) {
        error = "corrupt OpenEXR (channel '" + c.name + "' is sampled " + std::to_string(c.xSampling) + "x" +
                std::to_string(c.ySampling) + ", which the data window does not divide)";
        return false;
      }
      // For example, a data window 100 wide with xSampling 2 gives 50 samples per row.
      c.Resize(static_cast<std::size_t>(w / c.xSampling) * static_cast<std::size_t>(h / c.ySampling));
    } else {
      // One-sample channels are sized to the frame window, not the data window, so they line up
      // with the bitmap pixel for pixel.
      c.Resize(framePixels);
    }
    channels.push_back(std::move(c));
  }
  return true;
}

// Slices over the channels' own arrays: one-sample channels over the
// window, subsampled ones over the data window. Every channel is read and
// written in its stored type, so its bits move unchanged.
Imf::FrameBuffer Slices(std::vector<ExrChannel>& channels, const Imath::Box2i& window, const Imath::Box2i& data) {
  Imf::FrameBuffer buffer;
  for (ExrChannel& c : channels) {
    const Imath::Box2i& over = c.Subsampled() ? data : window;
    // Half samples take 2 bytes and are stored in h. Every other type takes 4 bytes and is stored
    // in u.
    const std::size_t size = c.pixelType == kPixelHalf ? 2 : 4;
    // The row stride counts samples, not pixels. For example, a box 100 wide with xSampling 2
    // gives 50 samples, so a half row is 200 bytes.
    const std::size_t across = static_cast<std::size_t>(over.max.x - over.min.x + 1) / static_cast<std::size_t>(c.xSampling);
    void* samples = c.pixelType == kPixelHalf ? static_cast<void*>(c.h.data()) : static_cast<void*>(c.u.data());
    // Slice::Make takes the box, so the first element of the array lines up with over.min and not
    // with the origin.
    buffer.insert(c.name, Imf::Slice::Make(static_cast<Imf::PixelType>(c.pixelType), samples, over, size,
                                           size * across, c.xSampling, c.ySampling));
  }
  return buffer;
}

// The bitmap of one level: colours, depth and id from the channels that
// hold them. Pixels outside the data window are left empty (alpha 0).
bool FillImage(Image& image, const Imath::Box2i& window, const Imath::Box2i& data, std::vector<ExrChannel> channels,
               DepthConvention depth, std::string& error) {
  bool hasDepth = false;
  bool hasId = false;
  // This first pass only decides which extra storage channels Allocate must create. Subsampled
  // channels and channels without a role are ignored.
  for (const ExrChannel& c : channels) {
    Role role;
    if (!c.Subsampled() && RoleOf(c.name, role)) {
      hasDepth = hasDepth || role == Role::Depth;
      hasId = hasId || role == Role::Id;
    }
  }
  std::uint32_t extra = 0;
  if (hasDepth) extra |= BMM_CHAN_FLOAT;
  if (hasId) extra |= BMM_CHAN_U16;
  const int width = window.max.x - window.min.x + 1;
  const int height = window.max.y - window.min.y + 1;
  if (!Allocate(image, width, height, extra, error)) return false;
  image.type = FileType::Exr;
  // The channels are moved in before PaintSamples, which reads image.exr along with origin and
  // dataWindow.
  image.exr = std::move(channels);
  image.depth = depth;
  image.origin[0] = window.min.x;
  image.origin[1] = window.min.y;
  const int windows[4] = {data.min.x, data.min.y, data.max.x, data.max.y};
  std::copy(windows, windows + 4, image.dataWindow);
  const std::size_t n = static_cast<std::size_t>(width) * height;
  // PaintSamples fails when a one-sample colour channel does not hold exactly width × height
  // samples.
  if (!PaintSamples(image)) {
    error = "a colour channel does not span the frame";
    return false;
  }
  // The whole depth channel is preset to the converted value of 0, and a depth channel below then
  // overwrites it.
  if (float* z = image.storage->FloatChannel()) std::fill_n(z, n, HostDepth(0.0f, depth));
  // Depth and id go to the storage's own channels.
  for (const ExrChannel& channel : image.exr) {
    Role role;
    if (channel.Subsampled() || !RoleOf(channel.name, role)) continue;
    if (role == Role::Depth) {
      // If several channels have the depth role, the last one in the list wins.
      for (std::size_t i = 0; i < n; ++i) image.storage->FloatChannel()[i] = HostDepth(channel.Value(i), depth);
    } else if (role == Role::Id) {
      for (std::size_t i = 0; i < n; ++i) {
        const float fv = channel.Value(i);
        // A uint id is capped at 65535. A float or half id gives 0 when it is not finite or is at
        // most 0, 65535 when it is 65535 or more, and is otherwise truncated, so 12.7 becomes 12.
        const std::uint32_t v = channel.pixelType == kPixelUint ? std::min<std::uint32_t>(channel.u[i], 65535u)
                                : std::isfinite(fv) && fv > 0.0f
                                    ? (fv >= 65535.0f ? 65535u : static_cast<std::uint32_t>(fv))
                                    : 0u;
        image.storage->U16Channel()[i] = static_cast<std::uint16_t>(v);
      }
    }
  }
  return true;
}

// Reads one part: every level of a tiled part, the one image of a scan-line
// or deep part. Level (0, 0) of part 0 is the frame itself; everything else
// follows it as a layer.
bool ReadPart(Imf::MultiPartInputFile& file, int part, Image& frame, const ReadLimits& limits, std::string& error) {
  const Imf::Header& header = file.header(part);
  const Imath::Box2i& data = header.dataWindow();
  const Imath::Box2i frameWindow = exr::FrameWindow(data, header.displayWindow());
  // The data window is checked on its own first, so its error stays plain. A failing frame window
  // instead gets the part name and a reason.
  if (!CheckWindow(data, error)) return false;
  if (!CheckWindow(frameWindow, error)) {
    error = PartName(header, part) + ": the data window lies too far outside the display window (" + error + ")";
    return false;
  }
  // Both sides were checked to be at least 1, so the 64-bit product is exact before it is compared
  // with the limit.
  const std::uint64_t framePixels = static_cast<std::uint64_t>(frameWindow.max.x - frameWindow.min.x + 1) *
                                    static_cast<std::uint64_t>(frameWindow.max.y - frameWindow.min.y + 1);
  if (framePixels > limits.maxPixels) {
    error = OverPixelLimit("the frame as shown (display and data windows) spans " +
                               std::to_string(frameWindow.max.x - frameWindow.min.x + 1) + "x" +
                               std::to_string(frameWindow.max.y - frameWindow.min.y + 1) + " pixels",
                           limits.maxPixels);
    return false;
  }
  struct Level {
    int x;
    int y;
    Imath::Box2i window;
  };
  std::vector<Level> levels;
  // A deep part, whether tiled or not, is read as a single image, as a scan-line part is.
  if (IsTiled(header) && !IsDeep(header)) {
    Imf::TiledInputPart tiled(file, part);
    // Y levels are the outer loop and X levels the inner one. isValidLevel skips pairs that the
    // part's level mode does not store, such as lx ≠ ly in a mipmap.
    for (int ly = 0; ly < tiled.numYLevels(); ++ly)
      for (int lx = 0; lx < tiled.numXLevels(); ++lx)
        if (tiled.isValidLevel(lx, ly)) levels.push_back({lx, ly, tiled.dataWindowForLevel(lx, ly)});
  } else {
    levels.push_back({0, 0, data});
  }
  for (const Level& level : levels) {
    // Each level's own window must also pass the size check before anything is allocated.
    if (!CheckWindow(level.window, error)) return false;
    const bool first = level.x == 0 && level.y == 0;
    // Level 0 is held as the frame is shown; other levels as a whole.
    const Imath::Box2i window = first ? frameWindow : level.window;
    // Only level (0, 0) of part 0 fills the frame. Every other level is built in a fresh image and
    // appended to the frame's layers, so layers follow part order and then level order.
    const bool main = part == 0 && first;
    Image layer;
    Image& target = main ? frame : layer;
    std::vector<ExrChannel> channels;
    if (IsDeep(header)) {
      auto deep = std::make_shared<ExrDeep>();
      if (!exr::ReadDeep(file, part, *deep, error)) return false;
      // With no channels, the bitmap is given colour 0, opaque inside the data window and
      // transparent outside it.
      if (!FillImage(target, window, level.window, {}, limits.depth, error)) return false;
      target.exrDeep = std::move(deep);
    } else {
      if (!ChannelsOf(header, window, channels, error)) return false;
      // The frame buffer points into the channels' arrays, so those arrays must not be resized
      // before the read below is done.
      Imf::FrameBuffer buffer = Slices(channels, window, level.window);
      if (IsTiled(header)) {
        Imf::TiledInputPart tiled(file, part);
        tiled.setFrameBuffer(buffer);
        // Reads every tile of this level into the slices.
        tiled.readTiles(0, tiled.numXTiles(level.x) - 1, 0, tiled.numYTiles(level.y) - 1, level.x, level.y);
      } else {
        Imf::InputPart scan(file, part);
        scan.setFrameBuffer(buffer);
        // Reads every row of the level's data window.
        scan.readPixels(level.window.min.y, level.window.max.y);
      }
      // The channels are moved into the image only once their samples have been read.
      if (!FillImage(target, window, level.window, std::move(channels), limits.depth, error)) return false;
    }
    const Imath::Box2i& display = header.displayWindow();
    const int shown[4] = {display.min.x, display.min.y, display.max.x, display.max.y};
    std::copy(shown, shown + 4, target.displayWindow);
    target.exrCompression = static_cast<int>(header.compression());
    target.pixelAspect = header.pixelAspectRatio();
    target.exrPart = part;
    if (header.hasName()) target.partName = header.name();
    target.exrLevel[0] = level.x;
    target.exrLevel[1] = level.y;
    // The frame itself is passed to every call, so layers from every part build up in one list.
    if (!main) frame.exrLayers.push_back(std::move(layer));
  }
  return true;
}

}  // namespace

bool DecodeExr(const std::vector<std::uint8_t>& bytes, Image& image, std::string& error, const ReadLimits& limits) {
  exr::StartThreads();
  if (!exr::CheckHeaders(bytes, limits, error)) return false;
  try {
    exr::MemoryIn stream(bytes);
    Imf::MultiPartInputFile file(stream, Imf::globalThreadCount());
    auto headers = std::make_shared<ExrHeaders>();
    for (int part = 0; part < file.parts(); ++part) headers->parts.push_back(file.header(part));
    headers->inventedType = !Imf::isMultiPart(file.version()) && !exr::HasAttribute(bytes, "type");
    for (int part = 0; part < file.parts(); ++part)
      if (!exr::CheckUncompressedChunks(bytes, file, part, error)) return false;
    Image read;
    for (int part = 0; part < file.parts(); ++part)
      if (!ReadPart(file, part, read, limits, error)) return false;
    for (Image& layer : read.exrLayers) layer.exrHeaders = headers;
    read.exrHeaders = std::move(headers);
    image = std::move(read);
    return true;
  } catch (const std::bad_alloc&) {
    // Short of memory is the machine's state, not the file's.
    error = "not enough memory to read this OpenEXR";
    return false;
  } catch (const std::exception& e) {
    error = "corrupt OpenEXR (" + exr::Reason(e.what()) + ")";
    return false;
  }
}

}  // namespace zarn::io
