#include "host/runner/frame.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/io/codec.h"
#include "host/runner/atomic_file.h"

namespace zarn::host {

namespace {

// Where each pixel of a rendered coordinate frame came from; moves stay
// unknown when any result names no pixel.
void ReadProbe(const BMM_Color_64* p, int width, int height, PixelMoves& moves) {
  moves.width = width;
  moves.height = height;
  moves.known = true;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  std::vector<std::uint32_t> from;
  io::ResizeFrameBuffer(from, n);
  for (std::size_t i = 0; i < n; ++i) {
    const BMM_Color_64& c = p[i];
    if (c.b != 0x5A5A || c.a != 0xA5A5 || c.r >= width || c.g >= height) return;
    from[i] = static_cast<std::uint32_t>(static_cast<std::size_t>(c.g) * width + c.r);
  }
  moves.from = std::move(from);
}

// Renders a frame of coordinates (x in red, y in green, a fixed mark in blue
// and alpha): if every result names a pixel, render only moves pixels and
// from[i] is where pixel i came from. The frame is drawn over the layer's
// own pixels when its samples can paint them back afterwards, else over a
// bitmap of its own; either way the filter sees a bitmap of the layer's
// size without extra channels. False, with error, when the probe could not
// be rendered: a guess would write a frame from what was left.
bool LearnMoves(const RenderBitmap& render, io::Image& layer, bool repaintable, PixelMoves& moves,
                std::string& error) {
  const int width = layer.width;
  const int height = layer.height;
  moves.known = false;
  moves.from.clear();
  io::Image own;
  std::optional<Bitmap> over;
  BMM_Color_64* p = nullptr;
  // A coordinate has 16 bits.
  if (width <= 65536 && height <= 65536) {
    if (repaintable) {
      over.emplace(MemoryStorage::Over(layer.storage->Pixels(), width, height));
      if (over->Storage()) p = layer.storage->Pixels();
    } else if (io::Allocate(own, width, height, 0, error)) {
      p = own.storage->Pixels();
    }
  }
  if (!p) {
    error = "not enough memory to learn where the filter moves pixels";
    return false;
  }
  Bitmap& probe = over ? *over : *own.bitmap;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p[static_cast<std::size_t>(y) * width + x] = {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                                    0x5A5A, 0xA5A5};
  const bool rendered = render(probe, layer, error);
  if (rendered) ReadProbe(p, width, height, moves);
  if (over) io::PaintSamples(layer);
  return rendered;
}

// One image, without its layers.
bool RenderOne(const RenderBitmap& render, io::Image& image, bool learnMoves, PixelMoves& moves,
               std::string& error) {
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  const bool carry = image.type == io::FileType::Exr || image.storage->Channels() != 0;
  if (!carry) return render(*image.bitmap, image, error);
  // The colours before the render, for the check below: a bitmap that still
  // shows the file's samples has them there already, which spares a copy
  // of the frame.
  const bool samplesShown = learnMoves && io::ShowsSamples(image, nullptr);
  if (learnMoves) {
    // Where pixels move is learnt once per frame size, before the frame is
    // rendered; each frame still checks that every result holds the colour
    // of the pixel it names.
    if ((!moves.known || moves.width != image.width || moves.height != image.height) &&
        !LearnMoves(render, image, samplesShown, moves, error))
      return false;
  }
  std::vector<BMM_Color_64> before;
  if (learnMoves && !samplesShown) {
    io::ResizeFrameBuffer(before, n);
    std::copy_n(image.storage->Pixels(), n, before.begin());
  }
  if (!render(*image.bitmap, image, error)) return false;
  if (learnMoves) {
    bool moved = moves.from.size() == n;
    if (samplesShown) {
      moved = moved && io::ShowsSamples(image, &moves.from);
    } else {
      const BMM_Color_64* after = image.storage->Pixels();
      for (std::size_t i = 0; moved && i < n; ++i) {
        const BMM_Color_64& a = after[i];
        const BMM_Color_64& b = before[moves.from[i]];
        if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) moved = false;
      }
    }
    if (moved) return io::MovePixels(image, moves.from, error);
  }
  return io::Repaint(image, error);
}

// "part 1 ('right')" for the layers of a file of several parts.
std::string LayerName(const io::Image& layer, bool severalParts) {
  if (!severalParts) return "";
  std::string name = "part " + std::to_string(layer.exrPart);
  if (!layer.partName.empty()) name += " ('" + io::Printable(layer.partName) + "')";
  return name;
}

}  // namespace

std::vector<std::string> PartNames(const io::Image& image) {
  std::vector<std::string> names{image.partName};
  for (const io::Image& layer : image.exrLayers)
    if (layer.exrPart != image.exrPart && layer.exrLevel[0] == 0 && layer.exrLevel[1] == 0)
      names.push_back(layer.partName);
  return names;
}

bool RenderLayers(const RenderBitmap& render, io::Image& image, bool learnMoves, PixelMoves& moves,
                  const std::string& part, std::string& error) {
  const bool severalParts = PartNames(image).size() > 1;
  auto one = [&](io::Image& layer, PixelMoves& use) {
    if (!part.empty() && layer.partName != part) return true;
    if (RenderOne(render, layer, learnMoves, use, error)) return true;
    const std::string name = LayerName(layer, severalParts);
    if (!name.empty()) error = name + ": " + error;
    return false;
  };
  if (!one(image, moves)) return false;
  // The file's other parts and levels go the same way, each at its own size
  // (parts of the frame's size use what this worker already knows).
  for (io::Image& layer : image.exrLayers) {
    PixelMoves other;
    PixelMoves& use = layer.width == image.width && layer.height == image.height ? moves : other;
    if (!one(layer, use)) return false;
  }
  return true;
}

bool RenderFrame(ImageFilter& filter, io::Image& image, ImageFilterInfo* info, HWND window, PixelMoves& moves,
                 std::string& error, int* answer) {
  const RenderBitmap render = [&](Bitmap& bitmap, const io::Image&, std::string& why) {
    filter.SetSource(&bitmap);
    filter.SetFilterInfo(info);
    const int rendered = filter.Render(window);
    filter.SetSource(nullptr);
    filter.SetFilterInfo(nullptr);
    if (answer) *answer = rendered;
    if (rendered == 1) return true;
    why = "the filter did not render the frame (answer " + std::to_string(rendered) + ")";
    return false;
  };
  return RenderLayers(render, image, true, moves, "", error);
}

bool RenderFrame(ImageFilter& filter, io::Image& image, ImageFilterInfo* info, HWND window, std::string& error) {
  PixelMoves moves;
  return RenderFrame(filter, image, info, window, moves, error);
}

std::vector<std::string> ChannelsNotHeld(const io::Image& image, io::FileType type) {
  std::vector<std::string> names;
  if (io::CodecFor(type).HoldsExtraChannels()) return names;
  for (const io::ExrChannel& channel : image.exr) {
    io::Role role;
    const bool colour = io::RoleOf(channel.name, role) && (role == io::Role::Red || role == io::Role::Green ||
                                                           role == io::Role::Blue || role == io::Role::Alpha);
    if (!colour) names.push_back(io::Printable(channel.name));
  }
  return names;
}

std::string NotHeldMessage(const std::string& in, const std::string& out, const io::Image& image) {
  io::FileType type;
  if (!io::TypeFromName(out, type)) return "";
  const std::vector<std::string> names = ChannelsNotHeld(image, type);
  if (names.empty()) return "";
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list.append(", ");
    list.append(name);
  }
  return "zarn: " + out + " has no room for the channel" + (names.size() > 1 ? "s " : " ") + list + " of " + in +
         (names.size() > 1 ? "; they are not written" : "; it is not written");
}

bool WriteImage(const std::string& path, const io::Image& image, std::string& error) {
  io::FileType type;
  if (!io::TypeFromName(path, type)) {
    error = io::UnknownTypeMessage();
    return false;
  }
  return WriteFileAtomically(
      path, [&](std::FILE* file, std::string& failure) { return io::EncodeTo(image, type, file, failure); }, error);
}

}  // namespace zarn::host
