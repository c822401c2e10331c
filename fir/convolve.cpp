#include "fir/convolve.h"

#include <algorithm>
#include <iterator>

#include "app/kernel_levels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace fir {

namespace {

void ConvolveScalar(const float* h, int taps, const float* inputs, float* out, int frames) {
  const float* newest = inputs + taps - 1;
  for (int n = 0; n < frames; ++n) {
    float sum = 0.0f;
    for (int k = 0; k < taps; ++k) sum += newest[n - k] * h[k];
    out[n] = sum;
  }
}

}  // namespace

#if defined(__x86_64__)

namespace {

// Four independent accumulators per step hide the latency of the additions;
// within each lane the additions still come in increasing k.
void ConvolveSse2(const float* h, int taps, const float* inputs, float* out, int frames) {
  const float* newest = inputs + taps - 1;
  int n = 0;
  for (; n + 16 <= frames; n += 16) {
    __m128 sum0 = _mm_setzero_ps(), sum1 = _mm_setzero_ps();
    __m128 sum2 = _mm_setzero_ps(), sum3 = _mm_setzero_ps();
#pragma GCC unroll 4
    for (int k = 0; k < taps; ++k) {
      const __m128 tap = _mm_set1_ps(h[k]);
      const float* x = newest + n - k;
      sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(x), tap));
      sum1 = _mm_add_ps(sum1, _mm_mul_ps(_mm_loadu_ps(x + 4), tap));
      sum2 = _mm_add_ps(sum2, _mm_mul_ps(_mm_loadu_ps(x + 8), tap));
      sum3 = _mm_add_ps(sum3, _mm_mul_ps(_mm_loadu_ps(x + 12), tap));
    }
    _mm_storeu_ps(out + n, sum0);
    _mm_storeu_ps(out + n + 4, sum1);
    _mm_storeu_ps(out + n + 8, sum2);
    _mm_storeu_ps(out + n + 12, sum3);
  }
  ConvolveScalar(h, taps, inputs + n, out + n, frames - n);
}

// Eight accumulators of eight lanes: 64 outputs per pass over the taps.
__attribute__((target("avx2"))) void ConvolveAvx2(const float* h, int taps, const float* inputs,
                                                  float* out, int frames) {
  constexpr int kVectors = 8;
  const float* newest = inputs + taps - 1;
  int n = 0;
  for (; n + 8 * kVectors <= frames; n += 8 * kVectors) {
    __m256 sum[kVectors];
    for (__m256& s : sum) s = _mm256_setzero_ps();
#pragma GCC unroll 2
    for (int k = 0; k < taps; ++k) {
      const __m256 tap = _mm256_set1_ps(h[k]);
      const float* x = newest + n - k;
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        sum[v] = _mm256_add_ps(sum[v], _mm256_mul_ps(_mm256_loadu_ps(x + 8 * v), tap));
      }
    }
    for (int v = 0; v < kVectors; ++v) _mm256_storeu_ps(out + n + 8 * v, sum[v]);
  }
  ConvolveSse2(h, taps, inputs + n, out + n, frames - n);
}

}  // namespace

#endif

namespace {

// In the order of SupportedKernelLevels.
const ConvolvePath kPaths[] = {
    {"scalar", ConvolveScalar},
#if defined(__x86_64__)
    {"sse2", ConvolveSse2},
    {"avx2", ConvolveAvx2},
#endif
};

}  // namespace

int AvailableConvolvePaths(const ConvolvePath** paths) {
  *paths = kPaths;
  return std::min(SupportedKernelLevels(), static_cast<int>(std::size(kPaths)));
}

ConvolveFn FastestConvolve() {
  const ConvolvePath* paths;
  const int count = AvailableConvolvePaths(&paths);
  return paths[count - 1].convolve;
}

}  // namespace fir
