#include <cstdlib>
#include <memory>

#include "canvas/canvas.h"
#include "filter/mirror_filter.h"
#include "platform/memory.h"

namespace {

// The host sees the frame read a second time, as for the picture as loaded
// that a source canvas keeps beside its working one. Nothing here looks at
// that picture, so its rows pass through one row's memory and are not kept.
// False when even that memory cannot be had.
bool ReadAgainUnkept(Bitmap& bitmap) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  std::unique_ptr<BMM_Color_64, decltype(&std::free)> row(
      static_cast<BMM_Color_64*>(platform::Allocate(sizeof(BMM_Color_64) * static_cast<std::size_t>(w ? w : 1))),
      &std::free);
  if (!row) return false;
  for (int y = 0; y < h; ++y) bitmap.FetchRow(0, y, w, row.get());
  return true;
}

}  // namespace

int MirrorFilter::Render(HWND window) noexcept {
  // A host call that throws leaves the frame unfinished and answers 0; the
  // canvas releases its buffers on the way out.
  try {
    return RenderFrame(window);
  } catch (...) {
    return 0;
  }
}

int MirrorFilter::RenderFrame(HWND window) {
  Bitmap* bitmap = Source();
  if (!bitmap) return 0;
  // The mirror is made while the frame is read: one pass over memory in,
  // one out.
  Canvas canvas(window, FilterInfo(), bitmap, Canvas::Mirroring{config.horizontal == 1, config.vertical == 1});
  // A canvas that could not get its buffers leaves the frame as it was.
  if (!canvas.HasPixels()) return 0;
  if (!ReadAgainUnkept(*bitmap)) return 0;
  canvas.Store();
  return 1;
}
