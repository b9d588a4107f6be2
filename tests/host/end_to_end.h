// What the end-to-end runner tests share: small files and folders to look
// at, and an OpenEXR fixture whose channels no 16-bit colour could hold.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runner.h"

namespace zarntest {

inline std::vector<std::uint8_t> TextBytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::string TextOf(const std::string& path) {
  const std::vector<std::uint8_t> bytes = Bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A w x h EXR of half, float and uint channels: HDR colours, tiny values,
// a depth ramp and ids beyond 16 bits.
inline zarn::io::Image ExrFixture(int w, int h) {
  zarn::io::Image image = PositionImage(w, h, BMM_CHAN_FLOAT | BMM_CHAN_U16);
  image.type = zarn::io::FileType::Exr;
  image.dataWindow[2] = image.displayWindow[2] = w - 1;
  image.dataWindow[3] = image.displayWindow[3] = h - 1;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  auto channel = [&](const char* name, int type) {
    zarn::io::ExrChannel c;
    c.name = name;
    c.pixelType = type;
    c.Resize(n);
    return c;
  };
  zarn::io::ExrChannel r = channel("R", zarn::io::kPixelHalf), g = channel("G", zarn::io::kPixelHalf),
             b = channel("B", zarn::io::kPixelFloat), a = channel("A", zarn::io::kPixelHalf),
             z = channel("Z", zarn::io::kPixelFloat), id = channel("id", zarn::io::kPixelUint);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      // HDR and tiny values that no 16-bit colour holds, all exact in half.
      r.SetValue(i, 0.5f + x);       // 0.5, 1.5, 2.5 ...
      g.SetValue(i, 0.0009765625f * (y + 1));
      b.SetValue(i, 0.1f * x + 0.01f * y);
      a.SetValue(i, y == 0 ? 0.0f : 1.0f);
      z.SetValue(i, 100.0f + x + 1000.0f * y);
      id.u[i] = 70000u + static_cast<std::uint32_t>(i);  // beyond 16 bits too
    }
  image.exr = {r, g, b, a, z, id};
  return image;
}

}  // namespace zarntest
