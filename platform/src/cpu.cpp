#include "platform/cpu.h"

#include <cstdlib>
#include <cstring>

namespace platform {

#if ZARN_AVX2
bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

bool UseAvx2() {
  static const bool use = [] {
    const char* simd = std::getenv("ZARN_SIMD");
    if (simd && (std::strcmp(simd, "sse2") == 0 || std::strcmp(simd, "plain") == 0)) return false;
    return HasAvx2();
  }();
  return use;
}
#endif

}  // namespace platform
