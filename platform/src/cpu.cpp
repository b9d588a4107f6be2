/*
 * Asks the processor about AVX2 once, on first call, then keeps the answer.
 */
#include "platform/cpu.h"

namespace platform {

#if ZARN_AVX2
bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

#endif

}  // namespace platform
