/*
 * Wraps heap allocation and bulk copies for the platform layer. Each Allocate or AllocateZeroed
 * call bumps a shared counter, and after FailAllocation(n) the n-th counted call returns nullptr,
 * exactly once. Large zeroed blocks and every malloc result are passed to PreferLargePages before
 * use. CopyPastCache uses SSE2 streaming stores when available and plain memcpy otherwise.
 */
#include "platform/memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {
std::atomic<long long> counted{0};
std::atomic<long long> refuseAt{0};
}  // namespace

void FailAllocation(long long n) noexcept {
  // The target is cleared before the counter is reset so a concurrent call cannot match the old
  // target against the restarted count.
  refuseAt.store(0);
  counted.store(0);
  refuseAt.store(n);
}

long long AllocationsCounted() noexcept { return counted.load(); }

bool RefuseAllocation() noexcept {
  const long long at = refuseAt.load(std::memory_order_relaxed);
  const long long n = counted.fetch_add(1) + 1;
  // Example: after FailAllocation(3), the first two calls succeed, the third is refused, and later
  // calls succeed again because the test is equality.
  return at > 0 && n == at;
}

void* Allocate(std::size_t bytes) noexcept {
  if (RefuseAllocation()) return nullptr;
  void* block = std::malloc(bytes);
  if (block) PreferLargePages(block, bytes);
  return block;
}

void* AllocateZeroed(std::size_t count, std::size_t size) noexcept {
  if (RefuseAllocation()) return nullptr;
  // Frame-sized blocks are advised before they are cleared, since clearing
  // is their first touch.
  constexpr std::size_t kFrameSized = std::size_t{4} << 20;
  // With 4-byte elements the threshold is 1,048,576 elements (4 MiB); smaller requests go straight
  // to calloc.
  if (size == 0 || count < kFrameSized / size) return std::calloc(count, size);
  // Rejects count * size products that would wrap around SIZE_MAX.
  if (count > SIZE_MAX / size) return nullptr;
  void* block = std::malloc(count * size);
  if (!block) return nullptr;
  PreferLargePages(block, count * size);
  return std::memset(block, 0, count * size);
}

void CopyPastCache(void* to, const void* from, std::size_t bytes) noexcept {
#if defined(__SSE2__)
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  // Streaming stores take whole aligned 16-byte blocks; the ends are copied
  // as usual.
  const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(out) & 15)) & 15;
  // Too few bytes for one full 64-byte streamed block after the head, so the whole range is copied
  // normally.
  if (bytes < head + 64) {
    std::memcpy(out, in, bytes);
    return;
  }
  std::memcpy(out, in, head);
  std::size_t i = head;
  for (; i + 64 <= bytes; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 48), d);
  }
  // Streams any remaining whole 16-byte blocks; the tail under 16 bytes is copied with memcpy.
  for (; i + 16 <= bytes; i += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
  std::memcpy(out + i, in + i, bytes - i);
  // Orders the streamed lines before whatever is stored after them.
  _mm_sfence();
#else
  std::memcpy(to, from, bytes);
#endif
}

}  // namespace platform
