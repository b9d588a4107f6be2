#include "platform/cpu.h"

#include <cstdlib>
#include <cstring>

namespace platform {

#if ZARN_AVX2
bool UseAvx2() {
  static const bool use = [] {
    const char* simd = std::getenv("ZARN_SIMD");
    if (simd && std::strcmp(simd, "sse2") == 0) return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return use;
}
#endif

}  // namespace platform
