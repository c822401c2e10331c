// How far up the ladder of filter kernels (plain loop, SSE2, AVX2) this
// processor goes, asked once; each engine lists its kernels in that order.
#pragma once

inline int SupportedKernelLevels() {
#if defined(__x86_64__)
  static const int levels = __builtin_cpu_supports("avx2") ? 3 : 2;
  return levels;
#else
  return 1;
#endif
}
