#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "platform/win.h"

namespace platform {
void KeepFrameBuffersMapped() {
  // Every frame allocates and frees buffers of the frame's size; served by
  // mmap they would come back as fresh pages to fault in each time.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

namespace {
// Large pages cut a fresh frame's page faults a hundredfold, but a system
// that clears them slowly (some virtual machines) spends more time on that
// than the faults cost: measured per machine, so asked for only with
// ZARN_LARGE_PAGES=on.
bool LargePagesWanted() noexcept {
  static const bool wanted = [] {
    const char* value = std::getenv("ZARN_LARGE_PAGES");
    return value && std::strcmp(value, "on") == 0;
  }();
  return wanted;
}
}  // namespace

void PreferLargePages(void* block, std::size_t bytes) noexcept {
  if (!LargePagesWanted()) return;
  // Only whole 2 MiB pages inside the block; the rest keeps small pages.
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t end = (start + bytes) & ~(kLarge - 1);
  if (!block || bytes < 2 * kLarge || end <= first) return;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void DiscardPages(void* block, std::size_t bytes) noexcept {
  // Whole pages inside the block only: its ends may share a page with
  // other blocks.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + bytes) & ~(page - 1);
  if (!block || end <= first) return;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}
}  // namespace platform
