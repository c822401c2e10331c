// The FIR's AVX2 kernels. This file is compiled for AVX2 and runs only where
// the processor has it: no inline function that other files also use may be
// defined or instantiated here, since the linker could then keep this
// file's AVX2 copy for all.
#include <immintrin.h>

#include "fir/convolve.h"
#include "fir/convolve_kernels.h"

namespace fir {

namespace {

// Eight accumulators of eight lanes: 64 outputs per pass over the taps.
void ConvolveAvx2(const float* h, int taps, const float* inputs, float* out, int frames) {
  constexpr int kVectors = 8;
  const float* newest = inputs + (taps - 1);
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

// The block cut into eight segments, one per lane: lane j computes the
// outputs of segment j, from a copy of the inputs laid out so that row r
// holds, in lane j, the input segment j has at position r. Every load is then
// an aligned row, and a pass over the taps computes kRows rows of outputs.
// Within each lane the sum still starts at +0 and adds h[k] * x(n - k) in
// increasing k.
constexpr int kSegments = 8;
constexpr int kRows = 8;
constexpr int kMaxSegmentLength = kChunkFrames / kSegments;
// Below this many taps the copies in and out cost more than the aligned
// loads save (measured: the two cross at about 128 taps).
constexpr int kMinSegmentedTaps = 128;

// The transposed inputs and the outputs, row by row.
struct Segments {
  alignas(32) float rows[(kMaxSegmentLength + kMaxTaps) * kSegments];
  alignas(32) float outputs[kMaxSegmentLength * kSegments];
};
Segments segments;

// Eight vectors of eight lanes, transposed: lane i of vector j becomes
// lane j of vector i.
__attribute__((always_inline)) inline void Transpose8x8(__m256 v[8]) {
  __m256 pair[8], quad[8];
  for (int i = 0; i < 8; i += 2) {
    pair[i] = _mm256_unpacklo_ps(v[i], v[i + 1]);
    pair[i + 1] = _mm256_unpackhi_ps(v[i], v[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    quad[i] = _mm256_shuffle_ps(pair[i], pair[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
    quad[i + 1] = _mm256_shuffle_ps(pair[i], pair[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
    quad[i + 2] = _mm256_shuffle_ps(pair[i + 1], pair[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
    quad[i + 3] = _mm256_shuffle_ps(pair[i + 1], pair[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
  }
  for (int i = 0; i < 4; ++i) {
    v[i] = _mm256_permute2f128_ps(quad[i], quad[i + 4], 0x20);
    v[i + 4] = _mm256_permute2f128_ps(quad[i], quad[i + 4], 0x31);
  }
}

// Row r, lane j: inputs[j * length + r], for the length + taps - 1 rows that
// the length outputs of each segment reach back over.
void TransposeSegments(Segments& g, const float* inputs, int length, int rows) {
  int r = 0;
  for (; r + 8 <= rows; r += 8) {
    __m256 v[8];
    for (int j = 0; j < kSegments; ++j) v[j] = _mm256_loadu_ps(inputs + j * length + r);
    Transpose8x8(v);
    for (int i = 0; i < 8; ++i) _mm256_store_ps(g.rows + (r + i) * kSegments, v[i]);
  }
  for (; r < rows; ++r) {
    for (int j = 0; j < kSegments; ++j) g.rows[r * kSegments + j] = inputs[j * length + r];
  }
}

// The outputs back in stream order: segment j's row i is out[j * length + i].
void UntransposeOutputs(const Segments& g, float* out, int length) {
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    __m256 v[8];
    for (int r = 0; r < 8; ++r) v[r] = _mm256_load_ps(g.outputs + (i + r) * kSegments);
    Transpose8x8(v);
    for (int j = 0; j < kSegments; ++j) _mm256_storeu_ps(out + j * length + i, v[j]);
  }
  for (; i < length; ++i) {
    for (int j = 0; j < kSegments; ++j) out[j * length + i] = g.outputs[i * kSegments + j];
  }
}

// Output rows t to t + 7 of every segment, four taps at a time: output row
// t + v at tap k + i reads row t + v + taps - 1 - (k + i), so each row loaded
// serves every (v, i) with the same v - i, and the four taps stay in
// registers. The rows go from the highest v - i down, so each output row
// still takes its taps in increasing order. The sums are named one by one:
// in an array the compiler keeps a copy in memory and stores it every pass.
#define ROW(d) row = _mm256_load_ps(base + (d)*kSegments)
#define MAC(v, i) sum##v = _mm256_add_ps(sum##v, _mm256_mul_ps(row, tap##i))
void SegmentRows(Segments& g, const float* h, int taps, int t) {
  static_assert(kRows == 8, "eight named sums");
  __m256 sum0 = _mm256_setzero_ps(), sum1 = sum0, sum2 = sum0, sum3 = sum0, sum4 = sum0,
         sum5 = sum0, sum6 = sum0, sum7 = sum0;
  const float* newest = g.rows + (t + taps - 1) * kSegments;
  int k = 0;
  for (; k + 4 <= taps; k += 4) {
    const __m256 tap0 = _mm256_broadcast_ss(h + k), tap1 = _mm256_broadcast_ss(h + k + 1),
                 tap2 = _mm256_broadcast_ss(h + k + 2), tap3 = _mm256_broadcast_ss(h + k + 3);
    const float* base = newest - k * kSegments;
    __m256 row;
    // One line of the table per row loaded.
    // clang-format off
    ROW(7); MAC(7, 0);
    ROW(6); MAC(6, 0); MAC(7, 1);
    ROW(5); MAC(5, 0); MAC(6, 1); MAC(7, 2);
    ROW(4); MAC(4, 0); MAC(5, 1); MAC(6, 2); MAC(7, 3);
    ROW(3); MAC(3, 0); MAC(4, 1); MAC(5, 2); MAC(6, 3);
    ROW(2); MAC(2, 0); MAC(3, 1); MAC(4, 2); MAC(5, 3);
    ROW(1); MAC(1, 0); MAC(2, 1); MAC(3, 2); MAC(4, 3);
    ROW(0); MAC(0, 0); MAC(1, 1); MAC(2, 2); MAC(3, 3);
    ROW(-1); MAC(0, 1); MAC(1, 2); MAC(2, 3);
    ROW(-2); MAC(0, 2); MAC(1, 3);
    ROW(-3); MAC(0, 3);
    // clang-format on
  }
  for (; k < taps; ++k) {
    const __m256 tap0 = _mm256_broadcast_ss(h + k);
    const float* base = newest - k * kSegments;
    __m256 row;
    ROW(0);
    MAC(0, 0);
    ROW(1);
    MAC(1, 0);
    ROW(2);
    MAC(2, 0);
    ROW(3);
    MAC(3, 0);
    ROW(4);
    MAC(4, 0);
    ROW(5);
    MAC(5, 0);
    ROW(6);
    MAC(6, 0);
    ROW(7);
    MAC(7, 0);
  }
  float* out = g.outputs + t * kSegments;
  _mm256_store_ps(out, sum0);
  _mm256_store_ps(out + 8, sum1);
  _mm256_store_ps(out + 16, sum2);
  _mm256_store_ps(out + 24, sum3);
  _mm256_store_ps(out + 32, sum4);
  _mm256_store_ps(out + 40, sum5);
  _mm256_store_ps(out + 48, sum6);
  _mm256_store_ps(out + 56, sum7);
}
#undef MAC
#undef ROW

// One output row of every segment.
void SegmentRow(Segments& g, const float* h, int taps, int t) {
  __m256 sum = _mm256_setzero_ps();
  const float* newest = g.rows + (t + taps - 1) * kSegments;
  for (int k = 0; k < taps; ++k) {
    sum = _mm256_add_ps(
        sum, _mm256_mul_ps(_mm256_load_ps(newest - k * kSegments), _mm256_broadcast_ss(h + k)));
  }
  _mm256_store_ps(g.outputs + t * kSegments, sum);
}

}  // namespace

void ConvolveAvx2Segments(const float* h, int taps, const float* inputs, float* out, int frames) {
  const int length =
      frames / kSegments < kMaxSegmentLength ? frames / kSegments : kMaxSegmentLength;
  if (length < kRows || taps < kMinSegmentedTaps || taps > kMaxTaps) {
    ConvolveAvx2(h, taps, inputs, out, frames);
    return;
  }
  Segments& g = segments;
  TransposeSegments(g, inputs, length, length + taps - 1);
  int t = 0;
  for (; t + kRows <= length; t += kRows) SegmentRows(g, h, taps, t);
  for (; t < length; ++t) SegmentRow(g, h, taps, t);
  UntransposeOutputs(g, out, length);
  const int done = kSegments * length;
  ConvolveAvx2Segments(h, taps, inputs + done, out + done, frames - done);
}

}  // namespace fir
