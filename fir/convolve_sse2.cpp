// The FIR's SSE2 kernel.
#include <immintrin.h>

#include "fir/convolve_kernels.h"

namespace fir {

// Four independent accumulators per step hide the latency of the additions;
// within each lane the additions still come in increasing k.
void ConvolveSse2(const float* h, int taps, const float* inputs, float* out, int frames) {
  const float* newest = inputs + (taps - 1);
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

}  // namespace fir
