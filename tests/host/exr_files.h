// Reading and writing OpenEXR files in the tests with OpenEXR itself, not
// with the runner's code: every part and level, every channel's samples as
// stored.
#pragma once
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputPart.h>
#include <ImfMultiPartInputFile.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfTiledInputPart.h>
#include <ImfTiledOutputPart.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zarntest {

// One channel of one level: its stored type and its samples as stored
// (2 bytes for half, 4 for float and uint), row by row.
struct Plane {
  Imf::PixelType type = Imf::HALF;
  std::vector<std::uint8_t> bytes;
};

struct Level {
  int part = 0;
  int lx = 0;
  int ly = 0;
  Imath::Box2i window;
  std::map<std::string, Plane> planes;
  int Width() const { return window.max.x - window.min.x + 1; }
  int Height() const { return window.max.y - window.min.y + 1; }
};

struct ExrFile {
  int version = 0;
  std::vector<Imf::Header> headers;
  std::vector<Level> levels;
};

inline std::size_t SampleSize(Imf::PixelType type) { return type == Imf::HALF ? 2 : 4; }

inline bool Tiled(const Imf::Header& header) { return header.type() == Imf::TILEDIMAGE; }

inline Imf::FrameBuffer Slices(Level& level) {
  Imf::FrameBuffer buffer;
  const std::size_t w = static_cast<std::size_t>(level.Width());
  for (auto& [name, plane] : level.planes) {
    const std::size_t size = SampleSize(plane.type);
    buffer.insert(name, Imf::Slice::Make(plane.type, plane.bytes.data(), level.window, size, size * w));
  }
  return buffer;
}

inline ExrFile ReadExr(const std::string& path) {
  ExrFile file;
  Imf::MultiPartInputFile in(path.c_str());
  file.version = in.version();
  for (int p = 0; p < in.parts(); ++p) {
    const Imf::Header& header = in.header(p);
    file.headers.push_back(header);
    std::vector<Level> levels;
    if (Tiled(header)) {
      Imf::TiledInputPart tiled(in, p);
      for (int ly = 0; ly < tiled.numYLevels(); ++ly)
        for (int lx = 0; lx < tiled.numXLevels(); ++lx)
          if (tiled.isValidLevel(lx, ly)) levels.push_back({p, lx, ly, tiled.dataWindowForLevel(lx, ly), {}});
    } else {
      levels.push_back({p, 0, 0, header.dataWindow(), {}});
    }
    for (Level& level : levels) {
      const std::size_t n = static_cast<std::size_t>(level.Width()) * level.Height();
      for (auto it = header.channels().begin(); it != header.channels().end(); ++it)
        level.planes[it.name()] = {it.channel().type,
                                   std::vector<std::uint8_t>(n * SampleSize(it.channel().type))};
      if (Tiled(header)) {
        Imf::TiledInputPart tiled(in, p);
        tiled.setFrameBuffer(Slices(level));
        tiled.readTiles(0, tiled.numXTiles(level.lx) - 1, 0, tiled.numYTiles(level.ly) - 1, level.lx,
                        level.ly);
      } else {
        Imf::InputPart scan(in, p);
        scan.setFrameBuffer(Slices(level));
        scan.readPixels(level.window.min.y, level.window.max.y);
      }
      file.levels.push_back(std::move(level));
    }
  }
  return file;
}

// What OpenEXR itself gives back for these samples written with these headers.
inline ExrFile WriteAndReadBack(ExrFile file, const std::string& path) {
  {
    Imf::MultiPartOutputFile out(path.c_str(), file.headers.data(), static_cast<int>(file.headers.size()));
    for (Level& level : file.levels) {
      if (Tiled(file.headers[level.part])) {
        Imf::TiledOutputPart tiled(out, level.part);
        tiled.setFrameBuffer(Slices(level));
        tiled.writeTiles(0, tiled.numXTiles(level.lx) - 1, 0, tiled.numYTiles(level.ly) - 1, level.lx,
                         level.ly);
      } else {
        Imf::OutputPart scan(out, level.part);
        scan.setFrameBuffer(Slices(level));
        scan.writePixels(level.Height());
      }
    }
  }
  return ReadExr(path);
}

// Every level turned left for right and top for bottom, sample by sample.
}  // namespace zarntest
