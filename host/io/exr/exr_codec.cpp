// The OpenEXR codec: recognises the format, and keeps what it read beside
// the bitmap (channels in their stored types, windows, deep samples)
// following the pixels when an operation moves or repaints them.
#include "host/io/exr/exr_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/io/codec.h"
#include "host/io/exr/exr_private.h"

namespace zarn::io {
namespace {

// The four bytes a file of this format begins with; Probe compares them.
constexpr std::uint8_t kExrMagic[4] = {0x76, 0x2F, 0x31, 0x01};

// A rectangle in file coordinates, inclusive.
struct Window {
  // Inclusive bounds: x0 = 0, x1 = 9 is ten columns wide, and {0, 0, -1, -1} is the empty window.
  long long x0, y0, x1, y1;
  bool Empty() const { return x1 < x0 || y1 < y0; }
  bool Has(long long x, long long y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  void Add(long long x, long long y) {
    // The first point added to an empty window becomes the whole window; later points stretch it
    // to their bounding box.
    if (Empty()) {
      *this = {x, y, x, y};
      return;
    }
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  long long Width() const { return x1 - x0 + 1; }
  long long Height() const { return y1 - y0 + 1; }
};

Window DataWindow(const Image& image) {
  return {image.dataWindow[0], image.dataWindow[1], image.dataWindow[2], image.dataWindow[3]};
}

void SetDataWindow(Image& image, const Window& w) {
  image.dataWindow[0] = static_cast<int>(w.x0);
  image.dataWindow[1] = static_cast<int>(w.y0);
  image.dataWindow[2] = static_cast<int>(w.x1);
  image.dataWindow[3] = static_cast<int>(w.y1);
}

// Rounds toward negative infinity for positive b: FloorDiv(-3, 2) = -((3 + 1) / 2) = -2 where
// plain division gives -1, so blocks left of or above zero index correctly.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

template <typename T>
void Gather(std::vector<T>& values, const std::vector<std::uint32_t>& from) {
  if (values.size() != from.size()) return;  // the channel keeps the other type's samples
  std::vector<T> moved(values.size());
  // Destination i takes the sample at source index from[i], written into a fresh vector so that no
  // source is overwritten before it is read.
  for (std::size_t i = 0; i < from.size(); ++i) moved[i] = values[from[i]];
  values.swap(moved);
}

// A subsampled channel's samples after a move, or false when the blocks
// of the new data window do not each come whole from one block of the old.
bool MoveSubsampled(const Image& image, const ExrChannel& c, const std::vector<std::uint32_t>& from,
                    const Window& before, const Window& after, ExrChannel& moved, std::string& error) {
  const long long sx = c.xSampling, sy = c.ySampling;
  const auto refuse = [&] {
    error = "the data window moves to " + std::to_string(after.x0) + "," + std::to_string(after.y0) + " - " +
            std::to_string(after.x1) + "," + std::to_string(after.y1) + ", where channel '" + c.name + "' (sampled " +
            std::to_string(sx) + "x" + std::to_string(sy) +
            ") would not keep whole samples; zarn does not resample subsampled channels";
    return false;
  };
  // The new window must begin and span on whole blocks: with 2x2 sampling, a window starting at x
  // = 3, or one 5 columns wide, is refused.
  if (after.x0 % sx != 0 || after.y0 % sy != 0 || after.Width() % sx != 0 || after.Height() % sy != 0) return refuse();
  const long long w = image.width;
  const long long acrossBefore = before.Width() / sx, acrossAfter = after.Width() / sx;
  moved = c;
  // moved keeps the channel's name, type and sampling from c, resized to one sample per block of
  // the new window.
  moved.Resize(static_cast<std::size_t>(acrossAfter * (after.Height() / sy)));
  for (long long by = after.y0; by <= after.y1; by += sy)
    for (long long bx = after.x0; bx <= after.x1; bx += sx) {
      long long source = -1;
      for (long long y = by; y < by + sy; ++y)
        for (long long x = bx; x < bx + sx; ++x) {
          // from is indexed by bitmap pixel, so file coordinates are shifted by the origin; its
          // value is a bitmap index, turned back into file coordinates.
          const std::uint32_t s = from[static_cast<std::size_t>((y - image.origin[1]) * w + (x - image.origin[0]))];
          const long long fx = image.origin[0] + s % w, fy = image.origin[1] + s / w;
          if (!before.Has(fx, fy)) return refuse();
          // All pixels of a new block must come from one old block inside the old window;
          // mirroring a 4-wide window with 2x2 sampling sends columns 0 and 1 to 3 and 2, both old
          // block 1.
          const long long block = (FloorDiv(fy, sy) - before.y0 / sy) * acrossBefore + (FloorDiv(fx, sx) - before.x0 / sx);
          if (source >= 0 && block != source) return refuse();
          source = block;
        }
      const auto to = static_cast<std::size_t>((by - after.y0) / sy * acrossAfter + (bx - after.x0) / sx);
      if (c.pixelType == kPixelHalf)
        moved.h[to] = c.h[static_cast<std::size_t>(source)];
      else
        moved.u[to] = c.u[static_cast<std::size_t>(source)];
    }
  return true;
}

class OpenExr final : public Codec {
 public:
  FileType Type() const override { return FileType::Exr; }
  const char* Name() const override { return "OpenEXR"; }
  const char* Extension() const override { return "exr"; }
  bool Probe(const std::vector<std::uint8_t>& bytes) const override {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kExrMagic, 4) == 0;
  }
  bool Decode(const std::vector<std::uint8_t>& bytes, Image& image, std::string& error,
              const ReadLimits& limits) const override {
    return DecodeExr(bytes, image, error, limits);
  }
  bool Encode(const Image& image, std::vector<std::uint8_t>& bytes, std::string& error) const override {
    return EncodeExr(image, bytes, error);
  }
  bool EncodeTo(const Image& image, std::FILE* file, std::string& error) const override {
    return EncodeExrTo(image, file, error);
  }
  bool HoldsExtraChannels() const override { return true; }
  bool ClaimedPixels(const std::vector<std::uint8_t>& bytes, std::uint64_t& pixels) const override {
    std::string ignored;
    ReadLimits noLimit;
    // No pixel limit, so the header check reports the size of any file however large; its message
    // is ignored.
    noLimit.maxPixels = ~std::uint64_t{0};
    return Probe(bytes) && exr::CheckHeaders(bytes, noLimit, ignored, &pixels) && pixels > 0;
  }
  bool Complete(const std::string& path, std::string& why) const override {
    return exr::FileComplete(path, why);
  }
  // Float samples with depth and id at most.
  std::uint64_t PeakBytesPerPixel() const override { return 90; }

  bool AfterMove(Image& image, const std::vector<std::uint32_t>& from, std::string& error) const override {
    const long long w = image.width;
    const Window before = DataWindow(image);
    // Where the data window covers the whole bitmap (most files) every
    // source is data and the window stays; else it is where data went.
    const Window held{image.origin[0], image.origin[1], image.origin[0] + w - 1, image.origin[1] + image.height - 1LL};
    const bool whole = before.x0 == held.x0 && before.y0 == held.y0 && before.x1 == held.x1 && before.y1 == held.y1;
    Window after = whole ? before : Window{0, 0, -1, -1};
    // Otherwise the new window is the bounding box of every destination whose source lay inside
    // the old window.
    for (std::size_t i = 0; !whole && i < from.size(); ++i) {
      const long long fx = image.origin[0] + from[i] % w, fy = image.origin[1] + from[i] / w;
      if (before.Has(fx, fy)) after.Add(image.origin[0] + static_cast<long long>(i) % w, image.origin[1] + static_cast<long long>(i) / w);
    }
    // If no destination drew from the old window, the window stays as it was.
    if (after.Empty()) after = before;
    // Subsampled channels are moved into copies first, so a refusal leaves every channel of the
    // image as it was.
    std::vector<ExrChannel> subsampled(image.exr.size());
    for (std::size_t k = 0; k < image.exr.size(); ++k)
      if (image.exr[k].Subsampled() && !MoveSubsampled(image, image.exr[k], from, before, after, subsampled[k], error))
        return false;
    if (image.exrDeep) {
      // One entry per pixel of the new window: the row-major index of its source within the old
      // window, or -1 where the source lies outside it.
      std::vector<std::int64_t> sourceOf(static_cast<std::size_t>(after.Width() * after.Height()), -1);
      for (long long y = after.y0; y <= after.y1; ++y)
        for (long long x = after.x0; x <= after.x1; ++x) {
          const std::uint32_t s = from[static_cast<std::size_t>((y - image.origin[1]) * w + (x - image.origin[0]))];
          const long long fx = image.origin[0] + s % w, fy = image.origin[1] + s / w;
          if (before.Has(fx, fy))
            sourceOf[static_cast<std::size_t>((y - after.y0) * after.Width() + (x - after.x0))] =
                (fy - before.y0) * before.Width() + (fx - before.x0);
        }
      if (!exr::MoveDeep(*image.exrDeep, sourceOf, error)) return false;
    }
    for (std::size_t k = 0; k < image.exr.size(); ++k) {
      ExrChannel& c = image.exr[k];
      if (c.Subsampled()) {
        c = std::move(subsampled[k]);
      } else if (c.Size() == from.size()) {
        Gather(c.h, from);
        Gather(c.u, from);
      }
    }
    // The window is set last, after every step that could fail has passed.
    SetDataWindow(image, after);
    return true;
  }

  bool AfterRepaint(Image& image, std::string& error) const override {
    // Repaints are refused outright for deep data and subsampled channels, before any channel is
    // touched.
    if (image.exrDeep) {
      error = "deep data: only mirroring is supported";
      return false;
    }
    for (const ExrChannel& c : image.exr)
      if (c.Subsampled()) {
        error = "subsampled channel '" + c.name + "': only mirroring is supported";
        return false;
      }
    const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
    const BMM_Color_64* pixels = image.storage->Pixels();
    // depth and ids may be null; the cases below then compare with a zero depth and with id 0.
    const float* depth = image.storage->FloatChannel();
    const std::uint16_t* ids = image.storage->U16Channel();
    for (ExrChannel& c : image.exr) {
      Role role;
      // Channels with no role keep their samples unchanged.
      if (!RoleOf(c.name, role)) continue;
      // A channel not sized to the bitmap is resized and every sample written; otherwise only the
      // samples that now differ from the pixel are.
      const bool fresh = c.Size() != n;
      if (fresh) c.Resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        switch (role) {
          case Role::Red:
          case Role::Green:
          case Role::Blue:
          case Role::Alpha: {
            // The 16-bit component is compared with the stored value quantised to 16 bits, and
            // written back as v / 65535, so 65535 becomes 1.0.
            const std::uint16_t v = role == Role::Red     ? pixels[i].r
                                    : role == Role::Green ? pixels[i].g
                                    : role == Role::Blue  ? pixels[i].b
                                                          : pixels[i].a;
            // A sample the pixel still shows keeps its full value.
            if (fresh || ToU16(c.Value(i)) != v) c.SetValue(i, v / 65535.0f);
            break;
          }
          case Role::Depth: {
            const float host = depth ? depth[i] : HostDepth(0.0f, image.depth);
            // Compared by bit pattern in the host's depth form, so a sample is rewritten only when
            // its converted value differs in any bit, and then written back converted to the
            // file's form.
            if (fresh || std::bit_cast<std::uint32_t>(HostDepth(c.Value(i), image.depth)) !=
                             std::bit_cast<std::uint32_t>(host))
              c.SetValue(i, FileDepth(host, image.depth));
            break;
          }
          case Role::Id: {
            const std::uint16_t id = ids ? ids[i] : 0;
            if (c.pixelType == kPixelUint) {
              // A uint sample above 65535 still matches an id of 65535, the most a 16-bit id can
              // hold.
              if (fresh || std::min<std::uint32_t>(c.u[i], 65535u) != id) c.u[i] = id;
            } else if (fresh || c.Value(i) != static_cast<float>(id)) {
              c.SetValue(i, id);
            }
            break;
          }
        }
      }
    }
    // Pixels drawn outside the data window (where every sample was zero)
    // join it.
    Window grown = DataWindow(image);
    // An empty window starts as the whole bitmap, so no pixel then lies outside it and the window
    // becomes the whole bitmap.
    if (grown.Empty()) grown = {image.origin[0], image.origin[1], image.origin[0] + image.width - 1L, image.origin[1] + image.height - 1L};
    const Window before = grown;
    for (std::size_t i = 0; i < n; ++i) {
      const long long x = image.origin[0] + static_cast<long long>(i % static_cast<std::size_t>(image.width));
      const long long y = image.origin[1] + static_cast<long long>(i / static_cast<std::size_t>(image.width));
      // Only pixels outside the starting window are checked; one nonzero sample in any channel
      // adds the pixel to the bounding box.
      if (before.Has(x, y)) continue;
      for (const ExrChannel& c : image.exr)
        if (c.pixelType == kPixelHalf ? c.h[i] != 0 : c.u[i] != 0) {
          grown.Add(x, y);
          break;
        }
    }
    SetDataWindow(image, grown);
    return true;
  }
};

}  // namespace

const Codec& ExrCodec() {
  // Built on the first call; every call answers the same object.
  static const OpenExr codec;
  return codec;
}

}  // namespace zarn::io
