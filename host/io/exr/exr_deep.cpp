// Deep parts: each pixel's list of samples, read, moved and written back
// through OpenEXR's deep interface with every channel as stored.
#include <ImfChannelList.h>
#include <ImfDeepFrameBuffer.h>
#include <ImfDeepScanLineInputPart.h>
#include <ImfDeepScanLineOutputPart.h>
#include <ImfDeepTiledInputPart.h>
#include <ImfDeepTiledOutputPart.h>

#include <Iex.h>

#include <algorithm>
#include <limits>
#include <new>

#include "host/io/exr/exr_private.h"

namespace zarn::io {

// starts[i] is the sum of the counts before pixel i, and the last entry is the total. For example,
// counts {2, 0, 3} give starts {0, 2, 2, 5}; empty counts give {0}.
void ExrDeep::Index() {
  starts.assign(counts.size() + 1, 0);
  for (std::size_t i = 0; i < counts.size(); ++i) starts[i + 1] = starts[i] + counts[i];
}

namespace exr {
namespace {

// Points each pixel's entry at its first sample of each channel, as
// OpenEXR's deep slices take them.
void PointAtSamples(ExrDeep& deep, std::vector<std::vector<char*>>& pointers) {
  // Each pointer is the channel's buffer plus starts[i] samples of its size. For a half channel, a
  // pixel with a start of 2 points 4 bytes in. This must run after the samples are sized, because
  // resizing them moves the buffer. pointers must already be shaped by Buffer.
  for (std::size_t c = 0; c < deep.channels.size(); ++c) {
    const auto size = static_cast<std::uint64_t>(ExrDeep::SampleBytes(deep.channels[c].pixelType));
    char* base = reinterpret_cast<char*>(deep.channels[c].samples.data());
    for (std::size_t i = 0; i < deep.counts.size(); ++i) pointers[c][i] = base + deep.starts[i] * size;
  }
}

// The frame buffer over deep's counts and pointers for the data window; the
// pointers are filled in place later, so one buffer serves counts and
// samples.
Imf::DeepFrameBuffer Buffer(ExrDeep& deep, const Imath::Box2i& window, std::vector<std::vector<char*>>& pointers) {
  const auto width = static_cast<std::size_t>(window.max.x - window.min.x + 1);
  Imf::DeepFrameBuffer buffer;
  // One uint32 count per pixel, row by row over the window. The count of pixel (x, y) is therefore
  // at (y - min.y) * width + (x - min.x).
  buffer.insertSampleCountSlice(
      Imf::Slice::Make(Imf::UINT, deep.counts.data(), window, sizeof(std::uint32_t), sizeof(std::uint32_t) * width));
  // One null pointer per pixel per channel. The slices hold these vectors' addresses, so they must
  // not be resized after this point.
  pointers.assign(deep.channels.size(), std::vector<char*>(deep.counts.size(), nullptr));
  for (std::size_t c = 0; c < deep.channels.size(); ++c) {
    // DeepSlice takes a base for pixel (0, 0) like Slice; made from the
    // window's origin the way Slice::Make does.
    const Imf::Slice flat =
        Imf::Slice::Make(Imf::UINT, pointers[c].data(), window, sizeof(char*), sizeof(char*) * width);
    const int type = deep.channels[c].pixelType;
    buffer.insert(deep.channels[c].name,
                  Imf::DeepSlice(static_cast<Imf::PixelType>(type), flat.base, sizeof(char*), sizeof(char*) * width,
                                 static_cast<std::size_t>(ExrDeep::SampleBytes(type))));
  }
  // The buffer keeps raw addresses into deep.counts and pointers. Both must outlive it and stay
  // the same size while it is used.
  return buffer;
}

// Counts first, then room for the samples they call for.
template <typename Part>
void ReadSamples(Part& in, ExrDeep& deep, const Imath::Box2i& window) {
  // The counts are read into deep.counts first, then indexed. Each channel is then given room for
  // the total, the pointers are aimed, and only after that are the samples read.
  std::vector<std::vector<char*>> pointers;
  const Imf::DeepFrameBuffer buffer = Buffer(deep, window, pointers);
  in.setFrameBuffer(buffer);
  // The requires expression picks the tiled calls at compile time. Tiled parts read every tile of
  // level (0, 0), and scan-line parts read every line of the window.
  if constexpr (requires { in.numXTiles(0); }) {
    in.readPixelSampleCounts(0, in.numXTiles(0) - 1, 0, in.numYTiles(0) - 1, 0, 0);
  } else {
    in.readPixelSampleCounts(window.min.y, window.max.y);
  }
  deep.Index();
  for (ExrDeep::Channel& c : deep.channels)
    c.samples.assign(deep.starts.back() * static_cast<std::uint64_t>(ExrDeep::SampleBytes(c.pixelType)), 0);
  PointAtSamples(deep, pointers);
  if constexpr (requires { in.numXTiles(0); }) {
    in.readTiles(0, in.numXTiles(0) - 1, 0, in.numYTiles(0) - 1, 0, 0);
  } else {
    in.readPixels(window.min.y, window.max.y);
  }
}

}  // namespace

// The counts are zeroed and indexed before anything can fail. An early return, or a part without
// channels, therefore still leaves a consistent deep whose pixels are all empty.
bool ReadDeep(Imf::MultiPartInputFile& file, int part, ExrDeep& deep, std::string& error) {
  const Imf::Header& header = file.header(part);
  const Imath::Box2i& window = header.dataWindow();
  const std::uint64_t pixels = (window.max.x - window.min.x + 1ull) * (window.max.y - window.min.y + 1ull);
  deep.counts.assign(pixels, 0);
  deep.Index();
  deep.channels.clear();
  for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
    // The layout keeps one list of samples per pixel per channel, so subsampled channels are
    // refused.
    if (it.channel().xSampling != 1 || it.channel().ySampling != 1) {
      error = "unsupported OpenEXR layout (deep channel '" + std::string(it.name()) + "' is subsampled)";
      return false;
    }
    deep.channels.push_back({it.name(), static_cast<int>(it.channel().type), {}});
  }
  if (deep.channels.empty()) return true;
  if (IsTiled(header)) {
    Imf::DeepTiledInputPart in(file, part);
    // Only level (0, 0) is read, so a deep part with several levels is refused rather than read in
    // part.
    if (in.numXLevels() != 1 || in.numYLevels() != 1) {
      error = "unsupported OpenEXR layout (part " + std::to_string(part) +
              " holds deep data in several levels); zarn reads deep parts of one level";
      return false;
    }
    ReadSamples(in, deep, window);
  } else {
    Imf::DeepScanLineInputPart in(file, part);
    ReadSamples(in, deep, window);
  }
  return true;
}

// deep.counts must hold one entry per pixel of the header's data window, with starts already
// indexed. The same frame buffer is then built over it, and level (0, 0) tiles or all of the
// window's lines are written.
void WriteDeep(Imf::MultiPartOutputFile& file, int part, const Imf::Header& header, const ExrDeep& kept) {
  ExrDeep& deep = const_cast<ExrDeep&>(kept);  // OpenEXR's slices take char*; nothing is written to
  const Imath::Box2i& window = header.dataWindow();
  std::vector<std::vector<char*>> pointers;
  const Imf::DeepFrameBuffer buffer = Buffer(deep, window, pointers);
  PointAtSamples(deep, pointers);
  if (IsTiled(header)) {
    Imf::DeepTiledOutputPart out(file, part);
    out.setFrameBuffer(buffer);
    out.writeTiles(0, out.numXTiles(0) - 1, 0, out.numYTiles(0) - 1, 0, 0);
  } else {
    Imf::DeepScanLineOutputPart out(file, part);
    out.setFrameBuffer(buffer);
    // writePixels takes a count of lines, which here is the window's height.
    out.writePixels(window.max.y - window.min.y + 1);
  }
}

// The result is built in moved and replaces deep only on success, so on a memory failure deep is
// left as it was. Every sourceOf entry of 0 or more must index a pixel of the old counts, and a
// source may be used more than once. For example, sourceOf {1, -1, 0} over counts {2, 3} gives
// counts {3, 0, 2} and starts {0, 3, 3, 5}.
bool MoveDeep(ExrDeep& deep, const std::vector<std::int64_t>& sourceOf, std::string& error) {
  ExrDeep moved;
  try {
    moved.counts.assign(sourceOf.size(), 0);
    for (std::size_t i = 0; i < sourceOf.size(); ++i)
      if (sourceOf[i] >= 0) moved.counts[i] = deep.counts[static_cast<std::size_t>(sourceOf[i])];
    moved.Index();
    for (const ExrDeep::Channel& c : deep.channels) {
      const auto size = static_cast<std::uint64_t>(ExrDeep::SampleBytes(c.pixelType));
      ExrDeep::Channel& to = moved.channels.emplace_back(ExrDeep::Channel{c.name, c.pixelType, {}});
      to.samples.resize(moved.starts.back() * size);
      for (std::size_t i = 0; i < sourceOf.size(); ++i) {
        if (sourceOf[i] < 0 || moved.counts[i] == 0) continue;
        const std::uint64_t from = deep.starts[static_cast<std::size_t>(sourceOf[i])] * size;
        // A pixel's samples are contiguous in each channel, so one block of count times
        // sample-size bytes is copied from the source's start.
        std::copy_n(c.samples.begin() + static_cast<std::ptrdiff_t>(from), moved.counts[i] * size,
                    to.samples.begin() + static_cast<std::ptrdiff_t>(moved.starts[i] * size));
      }
    }
  } catch (const std::bad_alloc&) {
    // A memory failure can come from assign, Index, emplace_back or resize.
    error = "not enough memory to move the deep samples";
    return false;
  }
  deep = std::move(moved);
  return true;
}

}  // namespace exr
}  // namespace zarn::io
