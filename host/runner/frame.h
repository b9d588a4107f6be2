// One frame through the filter (or a toolkit operation) and out to its file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/io/image_io.h"
#include "host/runner/plugin_host.h"

namespace zarn::host {

// Where each pixel of a frame comes from under one filter and configuration,
// learnt by rendering a frame of coordinates once per frame size: from is
// empty when the filter does more than move pixels. One per worker.
struct PixelMoves {
  bool known = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> from;
};

// Renders a bitmap of a layer (a part or level of the file, whose origin
// says where the bitmap lies in the file's pixel coordinates) in place;
// false, with error saying why, when it did not.
using RenderBitmap = std::function<bool(Bitmap& bitmap, const io::Image& layer, std::string& error)>;

// Renders the image and every part and level it carries, or only the parts
// named `part`. Where render only moved pixels (learnt through `moves` when
// learnMoves), every channel, sample and the data window go with them;
// otherwise the channels the bitmap shows are repainted from it.
bool RenderLayers(const RenderBitmap& render, io::Image& image, bool learnMoves, PixelMoves& moves,
                  const std::string& part, std::string& error);

// The names of the parts an image carries, in file order ("" for a part
// without a name).
std::vector<std::string> PartNames(const io::Image& image);

// Renders one frame in place through the filter. Pixels the filter only
// moved carry their extra channels (depth, id) and full-precision EXR
// values along with them. `answer`, when given, gets what the filter's
// render slot last answered (1 done).
bool RenderFrame(ImageFilter& filter, io::Image& image, ImageFilterInfo* info, HWND window, PixelMoves& moves,
                 std::string& error, int* answer = nullptr);
bool RenderFrame(ImageFilter& filter, io::Image& image, ImageFilterInfo* info, HWND window,
                 std::string& error);

// The channels of the image (as read) that a file of this type has no room
// for, escaped for the terminal; empty when it holds them all.
std::vector<std::string> ChannelsNotHeld(const io::Image& image, io::FileType type);
// "zarn: out.png has no room for the channels Z, id of in.exr; they are not
// written", or empty when `out` holds every channel `image` (read from
// `in`) has. Said once per run, not once per frame.
std::string NotHeldMessage(const std::string& in, const std::string& out, const io::Image& image);

// Encodes the image by the output name's type and writes it atomically.
bool WriteImage(const std::string& path, const io::Image& image, std::string& error);

}  // namespace zarn::host
