/*
 * Implements the host's in-memory bitmap storage: Create allocates zeroed pixels and any requested
 * extra channels, Over wraps pixels the caller owns, and the destructor frees only what the
 * storage owns. Row reads and writes share one bounds check and address row y at y * width + x;
 * channels are handed out one type bit at a time.
 */
#include "hostsdk/bitmap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/memory.h"

std::unique_ptr<MemoryStorage> MemoryStorage::Create(int width, int height, std::uint32_t channels,
                                                     float aspect) {
  // Sizes are limited to what BitmapInfo's 16-bit fields hold.
  if (width < 0 || height < 0 || width > 65535 || height > 65535) return nullptr;
  std::unique_ptr<MemoryStorage> storage(new (std::nothrow) MemoryStorage(
      BitmapInfo(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), aspect)));
  if (!storage) return nullptr;
  // calloc checks the multiplication, which matters on 32-bit hosts.
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // At least one element is requested, even for a 0 x 0 bitmap.
  const std::size_t count = n ? n : 1;
  storage->pixels_ = static_cast<BMM_Color_64*>(platform::AllocateZeroed(count, sizeof(BMM_Color_64)));
  // Early returns drop the unique_ptr, whose destructor frees every buffer already allocated.
  if (!storage->pixels_) return nullptr;
  if (channels & BMM_CHAN_FLOAT) {
    storage->floatChannel_ = static_cast<float*>(platform::AllocateZeroed(count, sizeof(float)));
    if (!storage->floatChannel_) return nullptr;
  }
  if (channels & BMM_CHAN_BYTE) {
    storage->byteChannel_ = static_cast<std::uint8_t*>(platform::AllocateZeroed(count, 1));
    if (!storage->byteChannel_) return nullptr;
  }
  if (channels & BMM_CHAN_U16) {
    storage->u16Channel_ = static_cast<std::uint16_t*>(platform::AllocateZeroed(count, sizeof(std::uint16_t)));
    if (!storage->u16Channel_) return nullptr;
  }
  // Only the three known bits are kept, so Channels() reports exactly the buffers that exist.
  storage->channels_ = channels & (BMM_CHAN_FLOAT | BMM_CHAN_BYTE | BMM_CHAN_U16);
  return storage;
}

std::unique_ptr<MemoryStorage> MemoryStorage::Over(BMM_Color_64* pixels, int width, int height, float aspect) {
  if (!pixels || width < 0 || height < 0 || width > 65535 || height > 65535) return nullptr;
  std::unique_ptr<MemoryStorage> storage(new (std::nothrow) MemoryStorage(
      BitmapInfo(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), aspect)));
  if (!storage) return nullptr;
  storage->pixels_ = pixels;
  // Keeps the destructor from freeing memory the caller owns; the extra channels stay null.
  storage->ownsPixels_ = false;
  return storage;
}

MemoryStorage::~MemoryStorage() {
  if (ownsPixels_) std::free(pixels_);
  std::free(floatChannel_);
  std::free(byteChannel_);
  std::free(u16Channel_);
}

bool MemoryStorage::InRange(int x, int y, int count) const {
  const long long w = info_.Width();
  const long long h = info_.Height();
  // Widened to long long so x + count cannot overflow int: with width 320, x 300 and count 20
  // pass, count 21 does not, and count 0 is refused.
  return count > 0 && x >= 0 && y >= 0 && y < h && static_cast<long long>(x) + count <= w;
}

int MemoryStorage::GetPixels(int x, int y, int count, BMM_Color_64* destination) {
  if (!destination || !InRange(x, y, count)) return 0;
  std::memcpy(destination, pixels_ + static_cast<std::size_t>(y) * info_.Width() + x,
              static_cast<std::size_t>(count) * sizeof(BMM_Color_64));
  return 1;
}

int MemoryStorage::PutPixels(int x, int y, int count, const BMM_Color_64* source) {
  if (!source || !InRange(x, y, count)) return 0;
  BMM_Color_64* to = pixels_ + static_cast<std::size_t>(y) * info_.Width() + x;
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(BMM_Color_64);
  // The rows of a frame larger than a processor's last cache would leave
  // the cache before they are read back, so they are written past it,
  // which spares reading each line before it is written.
  constexpr std::uint64_t kPastCacheFrameBytes = std::uint64_t{32} << 20;
  // The whole frame's size chooses the path, so every row of a frame over 32 MiB is copied past
  // the cache, however short the row.
  const std::uint64_t frameBytes = std::uint64_t{info_.Width()} * info_.Height() * sizeof(BMM_Color_64);
  if (frameBytes > kPastCacheFrameBytes) platform::CopyPastCache(to, source, bytes);
  else std::memcpy(to, source, bytes);
  return 1;
}

void* MemoryStorage::GetChannel(std::uint32_t typeBit, std::uint32_t& typeOut) {
  // typeOut stays 0 unless the channel was allocated; only a single type bit is accepted, so an OR
  // of bits returns null.
  typeOut = 0;
  void* data = nullptr;
  switch (typeBit) {
    case BMM_CHAN_FLOAT: data = floatChannel_; break;
    case BMM_CHAN_BYTE: data = byteChannel_; break;
    case BMM_CHAN_U16: data = u16Channel_; break;
    default: return nullptr;
  }
  if (data) typeOut = typeBit;
  return data;
}
