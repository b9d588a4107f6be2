// Whether a bitmap shows what an EXR image's own samples give it: lets the
// runner check that a render only moved pixels without a copy of the frame.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "host/io/bands.h"
#include "host/io/image_io.h"

namespace zarn::io {

namespace {

// Frames below this many pixels are checked and painted on one thread.
constexpr std::size_t kLeastBand = std::size_t{1} << 20;

// The 16-bit colour of every half value, as reading the file makes it.
const std::array<std::uint16_t, 65536>& HalfColours() {
  static const std::array<std::uint16_t, 65536> table = [] {
    std::array<std::uint16_t, 65536> t{};
    ExrChannel one;
    one.h.resize(1);
    for (std::uint32_t bits = 0; bits < 65536; ++bits) {
      one.h[0] = static_cast<std::uint16_t>(bits);
      t[bits] = ToU16(one.Value(0));
    }
    return t;
  }();
  return table;
}

// The channel each colour component is read from (the last of its role),
// null for none; false when one does not span the frame.
bool ColourChannels(const Image& image, std::size_t n, const ExrChannel* holder[4]) {
  for (int k = 0; k < 4; ++k) holder[k] = nullptr;
  for (const ExrChannel& c : image.exr) {
    Role role;
    if (c.Subsampled() || !RoleOf(c.name, role)) continue;
    if (role == Role::Depth || role == Role::Id) continue;
    if (c.Size() != n) return false;
    holder[static_cast<int>(role)] = &c;
  }
  return true;
}

// Whether a pixel reads as inside the data window (opaque where no alpha
// channel says otherwise).
struct DataWindowTest {
  explicit DataWindowTest(const Image& image)
      : w(image.width), ox(image.origin[0]), oy(image.origin[1]), x0(image.dataWindow[0]), y0(image.dataWindow[1]),
        x1(image.dataWindow[2]), y1(image.dataWindow[3]),
        whole(x0 <= ox && y0 <= oy && x1 >= ox + w - 1 && y1 >= oy + image.height - 1LL) {}
  bool operator()(std::size_t j) const {
    if (whole) return true;
    const long long x = ox + static_cast<long long>(j % static_cast<std::size_t>(w));
    const long long y = oy + static_cast<long long>(j / static_cast<std::size_t>(w));
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
  }
  long long w, ox, oy, x0, y0, x1, y1;
  bool whole;
};

std::uint16_t BMM_Color_64::*const kComponents[4] = {&BMM_Color_64::r, &BMM_Color_64::g, &BMM_Color_64::b,
                                                     &BMM_Color_64::a};

// Calls `use` with the colour that component k takes from sample j: its
// channel's value through the half table or the float conversion, or, where
// no channel holds it, opaque inside the data window for alpha and 0 else.
template <class Use>
bool WithColours(const ExrChannel* c, int k, const DataWindowTest& inside, Use use) {
  if (!c) {
    const bool alpha = k == 3;
    return use([&](std::size_t j) -> std::uint16_t { return alpha && inside(j) ? 65535 : 0; });
  }
  if (c->pixelType == kPixelHalf) {
    const auto& halves = HalfColours();
    const std::uint16_t* h = c->h.data();
    return use([&](std::size_t j) { return halves[h[j]]; });
  }
  return use([c](std::size_t j) { return ToU16(c->Value(j)); });
}

}  // namespace

bool ShowsSamples(const Image& image, const std::vector<std::uint32_t>* from) {
  if (image.type != FileType::Exr || !image.storage || image.width <= 0 || image.height <= 0) return false;
  const std::size_t n = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (from && from->size() != n) return false;
  if (from)
    for (const std::uint32_t j : *from)
      if (j >= n) return false;
  const ExrChannel* holder[4];
  if (!ColourChannels(image, n, holder)) return false;
  const BMM_Color_64* pixels = image.storage->Pixels();
  const DataWindowTest inside(image);
  const auto check = [&](auto source) {
    const std::size_t bands = BandsFor(n, kLeastBand);
    std::vector<char> shown(bands, 1);
    InBands(bands, [&](std::size_t band) {
      const std::size_t begin = n * band / bands, end = n * (band + 1) / bands;
      for (int k = 0; k < 4 && shown[band]; ++k) {
        std::uint16_t BMM_Color_64::*const component = kComponents[k];
        shown[band] = WithColours(holder[k], k, inside, [&](auto colour) {
          for (std::size_t i = begin; i < end; ++i)
            if (pixels[i].*component != colour(source(i))) return false;
          return true;
        });
      }
    });
    return std::all_of(shown.begin(), shown.end(), [](char b) { return b != 0; });
  };
  if (from) {
    const std::uint32_t* f = from->data();
    return check([f](std::size_t i) -> std::size_t { return f[i]; });
  }
  return check([](std::size_t i) { return i; });
}

bool PaintSamples(Image& image) {
  if (!image.storage) return false;
  const std::size_t n = static_cast<std::size_t>(std::max(image.width, 0)) * static_cast<std::size_t>(std::max(image.height, 0));
  if (n == 0) return true;
  const ExrChannel* holder[4];
  if (!ColourChannels(image, n, holder)) return false;
  BMM_Color_64* pixels = image.storage->Pixels();
  const DataWindowTest inside(image);
  const std::size_t bands = BandsFor(n, kLeastBand);
  InBands(bands, [&](std::size_t band) {
    const std::size_t begin = n * band / bands, end = n * (band + 1) / bands;
    for (int k = 0; k < 4; ++k) {
      std::uint16_t BMM_Color_64::*const component = kComponents[k];
      WithColours(holder[k], k, inside, [&](auto colour) {
        for (std::size_t i = begin; i < end; ++i) pixels[i].*component = colour(i);
        return true;
      });
    }
  });
  return true;
}

}  // namespace zarn::io
