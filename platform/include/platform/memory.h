// The heap blocks of the toolkit and the host stand-in. They come from the C
// heap (release them with std::free), through one place so that a test can
// refuse any one of them: the allocation fault seam below.
#pragma once
#include <cstddef>

namespace platform {

// malloc and calloc, answering null when memory is short or the seam says so.
void* Allocate(std::size_t bytes) noexcept;
void* AllocateZeroed(std::size_t count, std::size_t size) noexcept;

// Asks the system to back a large block (a frame's pixels, a file's bytes)
// with large pages before it is first written, where the system can: a
// frame's first touch then costs hundreds of times fewer page faults. Only
// with ZARN_LARGE_PAGES=on in the environment: where the system clears large
// pages slowly they cost more than they save. Call before filling the
// block; harmless on a block already in use or too small.
void PreferLargePages(void* block, std::size_t bytes) noexcept;

// Says that a large block's contents are no longer needed, just before it
// is freed: its whole pages go back to the system at once instead of
// staying in the process (a file's bytes, once decoded, would otherwise
// lie under the frame's buffers as a hole they do not fit). The block
// reads as zeros where it is not written again.
void DiscardPages(void* block, std::size_t bytes) noexcept;

// Allocation fault seam for tests. FailAllocation(n) makes the n-th
// allocation from now fail (1: the next one) and restarts the count; 0
// refuses none. Allocate and AllocateZeroed consult it, and so does the
// operator new of a test program that replaces it (see tests/faults).
void FailAllocation(long long n) noexcept;
// Allocations counted since the last FailAllocation.
long long AllocationsCounted() noexcept;
// Counts one allocation; true when it is the one to refuse.
bool RefuseAllocation() noexcept;

// memcpy of blocks that do not overlap, for a destination nothing reads
// again soon: written past the cache (streaming stores) where the processor
// has them, which spares reading each destination line before writing it.
void CopyPastCache(void* to, const void* from, std::size_t bytes) noexcept;

}  // namespace platform
