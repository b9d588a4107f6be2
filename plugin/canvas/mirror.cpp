#include <algorithm>
#include <cstring>
#include <utility>

#include "canvas/canvas.h"

void Canvas::ReadColumn(int x, BMM_Color_64* buffer) const {
  const BMM_Color_64* p = pixels + x;
  for (int y = 0; y < height; ++y, p += width) buffer[y] = *p;
}

void Canvas::WriteColumn(int x, const BMM_Color_64* buffer) {
  BMM_Color_64* p = pixels + x;
  for (int y = 0; y < height; ++y, p += width) *p = buffer[y];
}

void Canvas::MirrorHorizontal() {
  if (!pixels || width < 2 || height < 1) return;
  // Reversing each row in place gives the same picture as exchanging column
  // pairs through two column buffers, in one cache-friendly pass instead of
  // four strided ones per pair.
  for (int y = 0; y < height; ++y) {
    BMM_Color_64* left = pixels + static_cast<std::size_t>(y) * width;
    BMM_Color_64* right = left + width - 1;
    for (; left < right; ++left, --right) std::swap(*left, *right);
  }
}

void Canvas::MirrorVertical() {
  if (!pixels || height < 2 || width < 1) return;
  // Rows change places a block at a time through a buffer on the stack: the
  // operation needs no memory of its own, so it cannot be refused half-way.
  constexpr std::size_t kBlock = 256;
  BMM_Color_64 block[kBlock];
  const std::size_t w = static_cast<std::size_t>(width);
  for (int i = 0; i < height / 2; ++i) {
    BMM_Color_64* rowI = pixels + static_cast<std::size_t>(i) * w;
    BMM_Color_64* rowJ = pixels + static_cast<std::size_t>(height - 1 - i) * w;
    for (std::size_t x = 0; x < w; x += kBlock) {
      const std::size_t bytes = sizeof(BMM_Color_64) * std::min(kBlock, w - x);
      std::memcpy(block, rowJ + x, bytes);
      std::memcpy(rowJ + x, rowI + x, bytes);
      std::memcpy(rowI + x, block, bytes);
    }
  }
}
