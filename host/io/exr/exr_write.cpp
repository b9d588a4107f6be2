// Writing an OpenEXR file: every part and level the image carries, each
// with the header it was read with, its data window where its pixels went,
// and every channel in its stored type.
#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfTiledOutputFile.h>
#include <ImfTiledOutputPart.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/io/exr/exr_codec.h"
#include "host/io/exr/exr_private.h"

namespace zarn::io {
namespace {

using exr::IsDeep;
using exr::IsTiled;

Imath::Box2i Box(const int (&w)[4]) { return Imath::Box2i(Imath::V2i(w[0], w[1]), Imath::V2i(w[2], w[3])); }

// The rectangle the image's bitmap and one-sample channels cover.
Imath::Box2i Held(const Image& image) {
  return Imath::Box2i(Imath::V2i(image.origin[0], image.origin[1]),
                      Imath::V2i(image.origin[0] + image.width - 1, image.origin[1] + image.height - 1));
}

// Slices for writing, each channel from its own stored samples: one-sample
// channels over `window`, subsampled ones over the data window.
Imf::FrameBuffer OutSlices(const Image& image, const Imath::Box2i& window, const Imath::Box2i& data) {
  Imf::FrameBuffer buffer;
  for (const ExrChannel& c : image.exr) {
    const Imath::Box2i& over = c.Subsampled() ? data : window;
    const std::uint64_t across = static_cast<std::uint64_t>(over.max.x - over.min.x + 1) / c.xSampling;
    const std::uint64_t down = static_cast<std::uint64_t>(over.max.y - over.min.y + 1) / c.ySampling;
    if (c.Size() != across * down)
      throw IEX_NAMESPACE::ArgExc("channel \"" + c.name + "\" does not cover the image");
    const std::size_t size = c.pixelType == kPixelHalf ? 2 : 4;
    const void* samples = c.pixelType == kPixelHalf ? static_cast<const void*>(c.h.data())
                                                    : static_cast<const void*>(c.u.data());
    buffer.insert(c.name, Imf::Slice::Make(static_cast<Imf::PixelType>(c.pixelType), samples, over, size,
                                           size * across, c.xSampling, c.ySampling));
  }
  return buffer;
}

// A header for an image made in code (or from a PNG): its windows, pixel
// aspect and compression.
Imf::Header NewHeader(const Image& image) {
  const bool fromExr = image.type == FileType::Exr;
  Imath::Box2i data = Held(image);
  Imath::Box2i display = data;
  float aspect = 1.0f;
  int compression = Imf::ZIP_COMPRESSION;
  if (fromExr) {
    data = Box(image.dataWindow);
    display = Box(image.displayWindow);
    if (data.isEmpty()) data = Held(image);
    if (display.isEmpty()) display = data;
    if (std::isfinite(image.pixelAspect) && image.pixelAspect > 0.0f) aspect = image.pixelAspect;
    if (image.exrCompression >= 0 && image.exrCompression < Imf::NUM_COMPRESSION_METHODS)
      compression = image.exrCompression;
  }
  return Imf::Header(display, data, aspect, Imath::V2f(0, 0), 1, Imf::INCREASING_Y,
                     static_cast<Imf::Compression>(compression));
}

// The header a layer's part is written with: the one read, with the data
// window where level 0's pixels are now and the channel list of the
// channels it holds (each keeping its stored description).
Imf::Header HeaderFor(const Image& image, const ExrHeaders* read) {
  const bool kept = read && image.exrPart >= 0 && static_cast<std::size_t>(image.exrPart) < read->parts.size();
  Imf::Header header = kept ? read->parts[static_cast<std::size_t>(image.exrPart)] : NewHeader(image);
  if (kept) header.dataWindow() = Box(image.dataWindow);
  if (image.exrDeep) return header;  // a deep part's channels are its samples'
  const Imf::ChannelList before = header.channels();
  Imf::ChannelList now;
  for (const ExrChannel& c : image.exr) {
    const Imf::Channel* old = before.findChannel(c.name);
    now.insert(c.name, old && static_cast<int>(old->type) == c.pixelType
                           ? *old
                           : Imf::Channel(static_cast<Imf::PixelType>(c.pixelType), c.xSampling, c.ySampling));
  }
  header.channels() = now;
  return header;
}

// Writes one level of a tiled file or part.
template <typename Tiled>
void WriteTiles(Tiled& out, const Image& level) {
  const int lx = level.exrLevel[0];
  const int ly = level.exrLevel[1];
  if (!out.isValidLevel(lx, ly)) throw IEX_NAMESPACE::ArgExc("a level the file does not have");
  const Imath::Box2i window = out.dataWindowForLevel(lx, ly);
  const bool first = lx == 0 && ly == 0;
  if (!first && (window.max.x - window.min.x + 1 != level.width || window.max.y - window.min.y + 1 != level.height))
    throw IEX_NAMESPACE::ArgExc("a level changed size");
  out.setFrameBuffer(OutSlices(level, first ? Held(level) : window, window));
  out.writeTiles(0, out.numXTiles(lx) - 1, 0, out.numYTiles(ly) - 1, lx, ly);
}

// Writes the image of a scan-line file or part.
template <typename Scan>
void WriteLines(Scan& out, const Imf::Header& header, const Image& image) {
  const Imath::Box2i& window = header.dataWindow();
  out.setFrameBuffer(OutSlices(image, Held(image), window));
  out.writePixels(window.max.y - window.min.y + 1);
}

// A copy of the header without the named attribute. (Built anew rather
// than through Header::erase, which leaks the attribute in this OpenEXR.)
Imf::Header Without(const Imf::Header& header, const char* name) {
  Imf::Header copy;
  for (auto it = header.begin(); it != header.end(); ++it)
    if (std::strcmp(it.name(), name) != 0) copy.insert(it.name(), it.attribute());
  return copy;
}

// The data window of level 0 lies within what the image holds.
void CheckDataWindow(const Image& image) {
  if (image.exrLevel[0] != 0 || image.exrLevel[1] != 0 || image.exrDeep) return;
  const Imath::Box2i data = Box(image.dataWindow);
  const Imath::Box2i held = Held(image);
  if (data.isEmpty() || !held.intersects(data.min) || !held.intersects(data.max))
    throw IEX_NAMESPACE::ArgExc("the data window lies outside the image");
}

}  // namespace

namespace {

// The image as it is written: itself, or, from a PNG or an image without
// channels, half R, G, B and A (when there was alpha) built from its bitmap
// into `built`. Null, with error, when they cannot be built.
const Image* WrittenImage(const Image& image, Image& built, std::string& error) {
  if ((image.type == FileType::Exr && !image.exr.empty()) || image.exrDeep) return &image;
  const bool alpha = image.type != FileType::Png || image.pngChannels == 2 || image.pngChannels == 4;
  built.type = FileType::Exr;
  built.exrCompression = image.type == FileType::Exr ? image.exrCompression : 3;
  built.width = image.width;
  built.height = image.height;
  const int whole[4] = {0, 0, image.width - 1, image.height - 1};
  std::copy(whole, whole + 4, built.dataWindow);
  std::copy(whole, whole + 4, built.displayWindow);
  if (image.type == FileType::Exr) {
    std::copy(image.origin, image.origin + 2, built.origin);
    std::copy(image.dataWindow, image.dataWindow + 4, built.dataWindow);
    std::copy(image.displayWindow, image.displayWindow + 4, built.displayWindow);
    built.pixelAspect = image.pixelAspect;
    built.depth = image.depth;
  }
  built.storage = image.storage;
  for (const char* name : {"R", "G", "B", "A"}) {
    if (!alpha && name[0] == 'A') continue;
    ExrChannel c;
    c.name = name;
    c.pixelType = kPixelHalf;
    built.exr.push_back(std::move(c));
  }
  std::string why;
  if (!Repaint(built, why)) {
    error = "cannot encode OpenEXR (" + why + ")";
    return nullptr;
  }
  return &built;
}

// Every layer in file order: part by part, each part's levels in the order
// they were read.
std::vector<const Image*> Layers(const Image& image, const Image* written) {
  std::vector<const Image*> layers{written};
  for (const Image& layer : image.exrLayers) layers.push_back(&layer);
  return layers;
}

// Writes the layers into stream, each part with its header; throws what
// OpenEXR throws.
void WriteLayers(const Image& image, const std::vector<const Image*>& layers, Imf::OStream& stream) {
  const ExrHeaders* read = image.type == FileType::Exr ? image.exrHeaders.get() : nullptr;
  std::vector<Imf::Header> headers;
  std::vector<int> partOf;
  bool deep = false;
  for (const Image* layer : layers) {
    CheckDataWindow(*layer);
    const int part = read ? layer->exrPart : 0;
    if (part == static_cast<int>(headers.size())) headers.push_back(HeaderFor(*layer, read));
    partOf.push_back(static_cast<int>(headers.size()) - 1);
    deep = deep || layer->exrDeep;
  }
  const int threads = Imf::globalThreadCount();
  if (headers.size() == 1 && !deep) {
    // A one-part file with a tile description is marked tiled, so a
    // scan-line part read with a stray one is written without it. Asked
    // before an invented type goes: without a type, the description alone
    // would call the part tiled.
    if (!IsTiled(headers[0]) && headers[0].hasTileDescription()) headers[0] = Without(headers[0], "tiles");
    if (read && read->inventedType) headers[0] = Without(headers[0], "type");
    Imf::Header& header = headers[0];
    if (IsTiled(header)) {
      // One writer for every level of the file.
      Imf::TiledOutputFile out(stream, header, threads);
      for (const Image* layer : layers) WriteTiles(out, *layer);
    } else {
      Imf::OutputFile out(stream, header, threads);
      WriteLines(out, header, *layers.front());
    }
    return;
  }
  Imf::MultiPartOutputFile file(stream, headers.data(), static_cast<int>(headers.size()), false, threads);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const int part = partOf[i];
    const Imf::Header& header = headers[static_cast<std::size_t>(part)];
    if (layers[i]->exrDeep) {
      exr::WriteDeep(file, part, header, *layers[i]->exrDeep);
    } else if (IsTiled(header)) {
      Imf::TiledOutputPart out(file, part);
      WriteTiles(out, *layers[i]);
    } else {
      Imf::OutputPart out(file, part);
      WriteLines(out, header, *layers[i]);
    }
  }
}

}  // namespace

bool EncodeExr(const Image& image, std::vector<std::uint8_t>& bytes, std::string& error) {
  exr::StartThreads();
  Image built;
  const Image* written = WrittenImage(image, built, error);
  if (!written) return false;
  try {
    const std::vector<const Image*> layers = Layers(image, written);
    // Room for the samples uncompressed up front: growing by doubling would
    // copy the file again and again as OpenEXR writes it.
    std::size_t room = 65536;
    for (const Image* layer : layers) {
      for (const ExrChannel& c : layer->exr) room += c.Size() * (c.pixelType == kPixelHalf ? 2 : 4);
      if (layer->exrDeep)
        for (const ExrDeep::Channel& c : layer->exrDeep->channels) room += c.samples.size() + layer->exrDeep->counts.size() * 4;
    }
    bytes.clear();
    bytes.reserve(room);
    exr::MemoryOut stream(bytes);
    WriteLayers(image, layers, stream);
  } catch (const std::bad_alloc&) {
    bytes.clear();
    error = "cannot encode OpenEXR (not enough memory)";
    return false;
  } catch (const std::exception& e) {
    bytes.clear();
    // The bytes go to memory, so OpenEXR's "File output failed." (its string
    // streams failing to grow) can only mean memory ran short.
    const std::string reason = exr::Reason(e.what());
    error = "cannot encode OpenEXR (" + (reason == "File output failed." ? "not enough memory" : reason) + ")";
    return false;
  }
  return true;
}

bool EncodeExrTo(const Image& image, std::FILE* file, std::string& error) {
  exr::StartThreads();
  Image built;
  const Image* written = WrittenImage(image, built, error);
  if (!written) return false;
  exr::FileOut stream(file);
  try {
    WriteLayers(image, Layers(image, written), stream);
  } catch (const std::bad_alloc&) {
    error = "cannot encode OpenEXR (not enough memory)";
    return false;
  } catch (const std::exception& e) {
    error = stream.Failure().empty() ? "cannot encode OpenEXR (" + exr::Reason(e.what()) + ")"
                                     : "cannot write (" + stream.Failure() + ")";
    return false;
  }
  // A write refused as a writer closed (the offset tables) was swallowed.
  if (!stream.Failure().empty()) {
    error = "cannot write (" + stream.Failure() + ")";
    return false;
  }
  return true;
}

}  // namespace zarn::io
