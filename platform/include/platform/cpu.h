#pragma once
// Which vector loops the processor allows. The 64-bit native build carries
// AVX2 loops beside the SSE2 ones every x86-64 has, and picks them at run
// time; the 32-bit DLL keeps to SSE2.

#if defined(__x86_64__) && defined(__GNUC__)
#define ZARN_AVX2 1
#else
#define ZARN_AVX2 0
#endif

namespace platform {

#if ZARN_AVX2
// True where the processor and the system support AVX2.
bool HasAvx2();
#endif

}  // namespace platform
