// A whole image copied: bitmap, extra channels, every stored channel, deep
// samples, chunks and the file's other parts and levels. Operations change
// deep samples in place, so the copy holds its own.
#include <algorithm>
#include <new>

#include "host/io/exr/exr_private.h"
#include "host/io/image_io.h"

namespace zarn::io {

namespace {

// Copies one image without its layers. With no bitmap or storage it fails. Otherwise it allocates
// a bitmap with the same channel flags and copies the pixels, each extra channel and every field.
// The headers pointer is shared; deep samples get a new ExrDeep.
bool CopyOne(const Image& from, Image& to, std::string& error) {
  if (!from.bitmap || !from.storage) {
    error = "the image holds no picture";
    return false;
  }
  const std::uint32_t channels = from.storage->Channels();
  if (!Allocate(to, from.width, from.height, channels, error)) return false;
  // The product is taken in size_t so that large frames do not overflow int.
  const std::size_t n = static_cast<std::size_t>(from.width) * from.height;
  MemoryStorage& source = *from.storage;
  MemoryStorage& target = *to.storage;
  std::copy_n(source.Pixels(), n, target.Pixels());
  auto& s = const_cast<MemoryStorage&>(source);
  // Each extra channel is copied only when its flag is set, matching what Allocate created in the
  // target.
  if (channels & BMM_CHAN_FLOAT) std::copy_n(s.FloatChannel(), n, target.FloatChannel());
  if (channels & BMM_CHAN_BYTE) std::copy_n(s.ByteChannel(), n, target.ByteChannel());
  if (channels & BMM_CHAN_U16) std::copy_n(s.U16Channel(), n, target.U16Channel());
  target.SetRenderInfo(s.GetRenderInfo());
  to.type = from.type;
  to.pngChannels = from.pngChannels;
  to.pngDepth = from.pngDepth;
  to.pngChunks = from.pngChunks;
  to.exr = from.exr;
  to.exrCompression = from.exrCompression;
  std::copy_n(from.origin, 2, to.origin);
  std::copy_n(from.dataWindow, 4, to.dataWindow);
  std::copy_n(from.displayWindow, 4, to.displayWindow);
  to.depth = from.depth;
  if (from.exrDeep) to.exrDeep = std::make_shared<ExrDeep>(*from.exrDeep);
  to.pixelAspect = from.pixelAspect;
  to.exrHeaders = from.exrHeaders;  // read-only once read
  to.exrPart = from.exrPart;
  to.partName = from.partName;
  std::copy_n(from.exrLevel, 2, to.exrLevel);
  return true;
}

}  // namespace

// The copy is built in a local image and moved into `to` only when every layer succeeds, so `to`
// is unchanged on failure. The recursion also copies each layer's own layers. A bad_alloc becomes
// a reason.
bool Copy(const Image& from, Image& to, std::string& error) {
  try {
    Image copy;
    if (!CopyOne(from, copy, error)) return false;
    // The vector is sized first so that each layer is copied into its place.
    copy.exrLayers.resize(from.exrLayers.size());
    for (std::size_t i = 0; i < from.exrLayers.size(); ++i)
      if (!Copy(from.exrLayers[i], copy.exrLayers[i], error)) return false;
    to = std::move(copy);
    return true;
  } catch (const std::bad_alloc&) {
    error = "not enough memory to copy the image";
    return false;
  }
}

}  // namespace zarn::io
