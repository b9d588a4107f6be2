#pragma once
// Which vector loops the processor allows. The 64-bit native build carries
// AVX2 loops beside the SSE2 ones every x86-64 has, and picks them at run
// time; the 32-bit DLL keeps to SSE2.

#if defined(__x86_64__) && defined(__GNUC__)
#define ZARN_AVX2 1
#define ZARN_AVX2_FUNCTION __attribute__((target("avx2")))
#include <immintrin.h>
#else
#define ZARN_AVX2 0
#endif

namespace platform {

#if ZARN_AVX2
// True where the processor and the system support AVX2.
bool HasAvx2();

// HasAvx2, unless the environment has ZARN_SIMD=sse2 or plain (as the tests
// do, to run the narrower loops on this processor too). Read once.
bool UseAvx2();
#endif

}  // namespace platform
