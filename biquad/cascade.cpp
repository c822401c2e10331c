#include "biquad/cascade.h"

#include <algorithm>
#include <iterator>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace biquad {

namespace {

float ScalarChannel(const CascadeCoefficients& c, CascadeState* s, float x) {
  for (int i = 0; i < c.sections; ++i) {
    const float y = c.a0.v[i] * x + c.a1.v[i] * s->x1.v[i] + c.a2.v[i] * s->x2.v[i] -
                    c.b1.v[i] * s->y1.v[i] - c.b2.v[i] * s->y2.v[i];
    s->x2.v[i] = s->x1.v[i];
    s->x1.v[i] = x;
    s->y2.v[i] = s->y1.v[i];
    s->y1.v[i] = y;
    x = y;
  }
  return x;
}

}  // namespace

void CascadeScalar(const CascadeCoefficients& c, CascadeState* left, CascadeState* right,
                   const float* in_left, const float* in_right, float* out_left, float* out_right,
                   int frames) {
  for (int n = 0; n < frames; ++n) {
    out_left[n] = ScalarChannel(c, left, in_left[n]);
    if (right) out_right[n] = ScalarChannel(c, right, in_right[n]);
  }
}

#if defined(__x86_64__)

namespace {

// Section i works on frame step - skew * i: its input, the output of
// section i - 1 for the same frame, was made `skew` steps earlier, so a step
// waits only for its own feedback (b1 * y1, then the two subtractions), not
// for the whole chain of additions of the step before. Each kernel takes the
// skew that measured fastest; a longer one needs more registers.

// ---- SSE2: a channel's eight sections in two vectors, lo (0-3) and hi (4-7).

constexpr int kSse2Skew = 2;

struct Sse2Coefficients {
  __m128 a0[2], a1[2], a2[2], b1[2], b2[2];
};

// Which lanes step, lo and hi.
struct Sse2Mask {
  __m128i half[2];
};

struct Sse2Channel {
  static constexpr int kSkew = kSse2Skew;
  using Coefficients = Sse2Coefficients;
  using Mask = Sse2Mask;

  static Coefficients LoadCoefficients(const CascadeCoefficients& c) {
    Coefficients k;
    for (int h = 0; h < 2; ++h) {
      k.a0[h] = _mm_load_ps(c.a0.v + 4 * h);
      k.a1[h] = _mm_load_ps(c.a1.v + 4 * h);
      k.a2[h] = _mm_load_ps(c.a2.v + 4 * h);
      k.b1[h] = _mm_load_ps(c.b1.v + 4 * h);
      k.b2[h] = _mm_load_ps(c.b2.v + 4 * h);
    }
    return k;
  }

  // Lanes i with 0 <= step - kSkew * i < frames: sections that have a
  // frame to work on at this step.
  static Mask ActiveLanes(int step, int frames) {
    const __m128i upto = _mm_set1_epi32(step), after = _mm_set1_epi32(step - frames);
    Mask active;
    for (int h = 0; h < 2; ++h) {
      const __m128i start = _mm_setr_epi32(kSkew * 4 * h, kSkew * (4 * h + 1), kSkew * (4 * h + 2),
                                           kSkew * (4 * h + 3));
      active.half[h] =
          _mm_andnot_si128(_mm_cmpgt_epi32(start, upto), _mm_cmpgt_epi32(start, after));
    }
    return active;
  }
  static Mask AllLanes() { return {{_mm_set1_epi32(-1), _mm_set1_epi32(-1)}}; }

  __m128 x1[2], x2[2], y1[2], y2[2];
  __m128 history[kSse2Skew][2];  // every lane's y of the last kSse2Skew steps, newest first

  void Load(const CascadeState& s) {
    for (int h = 0; h < 2; ++h) {
      x1[h] = _mm_load_ps(s.x1.v + 4 * h);
      x2[h] = _mm_load_ps(s.x2.v + 4 * h);
      y1[h] = _mm_load_ps(s.y1.v + 4 * h);
      y2[h] = _mm_load_ps(s.y2.v + 4 * h);
      for (int d = 0; d < kSse2Skew; ++d)
        history[d][h] = _mm_setzero_ps();  // read by no active lane
    }
  }
  void Store(CascadeState* s) const {
    for (int h = 0; h < 2; ++h) {
      _mm_store_ps(s->x1.v + 4 * h, x1[h]);
      _mm_store_ps(s->x2.v + 4 * h, x2[h]);
      _mm_store_ps(s->y1.v + 4 * h, y1[h]);
      _mm_store_ps(s->y2.v + 4 * h, y2[h]);
    }
  }

  // One wavefront step with `input` entering section 0. Lanes outside
  // `active` keep their state (a step without kMasked steps every lane).
  template <bool kMasked>
  void Step(const Sse2Coefficients& c, float input, Sse2Mask active) {
    const __m128* made = history[kSse2Skew - 1];  // the inputs' frames, kSse2Skew steps ago
    const __m128 shifted_lo = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(made[0]), 4));
    const __m128 shifted_hi = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(made[1]), 4));
    const __m128 x[2] = {_mm_move_ss(shifted_lo, _mm_set_ss(input)),
                         _mm_move_ss(shifted_hi, _mm_shuffle_ps(made[0], made[0], 0xFF))};
    __m128 y[2];
    for (int h = 0; h < 2; ++h) {
      y[h] = _mm_sub_ps(
          _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c.a0[h], x[h]), _mm_mul_ps(c.a1[h], x1[h])),
                                _mm_mul_ps(c.a2[h], x2[h])),
                     _mm_mul_ps(c.b1[h], y1[h])),
          _mm_mul_ps(c.b2[h], y2[h]));
      if (kMasked) {
        const __m128 m = _mm_castsi128_ps(active.half[h]);
        auto pick = [m](__m128 fresh, __m128 old) {
          return _mm_or_ps(_mm_and_ps(m, fresh), _mm_andnot_ps(m, old));
        };
        x2[h] = pick(x1[h], x2[h]);
        x1[h] = pick(x[h], x1[h]);
        y2[h] = pick(y1[h], y2[h]);
        y1[h] = pick(y[h], y1[h]);
      } else {
        x2[h] = x1[h];
        x1[h] = x[h];
        y2[h] = y1[h];
        y1[h] = y[h];
      }
    }
    for (int d = kSse2Skew - 1; d > 0; --d) {
      history[d][0] = history[d - 1][0];
      history[d][1] = history[d - 1][1];
    }
    history[0][0] = y[0];
    history[0][1] = y[1];
  }

  // Lane i of this step's outputs.
  float Lane(int i) const {
    alignas(16) float lanes[kLanes];
    _mm_store_ps(lanes, history[0][0]);
    _mm_store_ps(lanes + 4, history[0][1]);
    return lanes[i];
  }
};

namespace sse2 {
#include "biquad/wavefront.inc"
}  // namespace sse2

void CascadeSse2(const CascadeCoefficients& c, CascadeState* left, CascadeState* right,
                 const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames) {
  sse2::RunWavefront<Sse2Channel>(c, left, right, in_left, in_right, out_left, out_right, frames);
}

// ---- AVX2: a channel's eight sections in one vector.

constexpr int kAvx2Skew = 4;

#define AVX2 __attribute__((target("avx2")))

struct Avx2Coefficients {
  __m256 a0, a1, a2, b1, b2;
};

struct Avx2Channel {
  static constexpr int kSkew = kAvx2Skew;
  using Coefficients = Avx2Coefficients;
  using Mask = __m256;

  AVX2 static Coefficients LoadCoefficients(const CascadeCoefficients& c) {
    return {_mm256_load_ps(c.a0.v), _mm256_load_ps(c.a1.v), _mm256_load_ps(c.a2.v),
            _mm256_load_ps(c.b1.v), _mm256_load_ps(c.b2.v)};
  }

  // Lanes i with 0 <= step - kSkew * i < frames.
  AVX2 static Mask ActiveLanes(int step, int frames) {
    const __m256i start = _mm256_setr_epi32(0, kSkew, 2 * kSkew, 3 * kSkew, 4 * kSkew, 5 * kSkew,
                                            6 * kSkew, 7 * kSkew);
    return _mm256_castsi256_ps(
        _mm256_andnot_si256(_mm256_cmpgt_epi32(start, _mm256_set1_epi32(step)),
                            _mm256_cmpgt_epi32(start, _mm256_set1_epi32(step - frames))));
  }
  AVX2 static Mask AllLanes() { return _mm256_castsi256_ps(_mm256_set1_epi32(-1)); }

  __m256 x1, x2, y1, y2;
  __m256 history[kAvx2Skew];  // every lane's y of the last kAvx2Skew steps, newest first

  AVX2 void Load(const CascadeState& s) {
    x1 = _mm256_load_ps(s.x1.v);
    x2 = _mm256_load_ps(s.x2.v);
    y1 = _mm256_load_ps(s.y1.v);
    y2 = _mm256_load_ps(s.y2.v);
    for (__m256& made : history) made = _mm256_setzero_ps();  // read by no active lane
  }
  AVX2 void Store(CascadeState* s) const {
    _mm256_store_ps(s->x1.v, x1);
    _mm256_store_ps(s->x2.v, x2);
    _mm256_store_ps(s->y1.v, y1);
    _mm256_store_ps(s->y2.v, y2);
  }

  template <bool kMasked>
  AVX2 void Step(const Avx2Coefficients& c, float input, __m256 active) {
    const __m256i up_one = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
    const __m256 x = _mm256_blend_ps(_mm256_permutevar8x32_ps(history[kAvx2Skew - 1], up_one),
                                     _mm256_set1_ps(input), 1);
    const __m256 y = _mm256_sub_ps(
        _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(c.a0, x), _mm256_mul_ps(c.a1, x1)),
                                    _mm256_mul_ps(c.a2, x2)),
                      _mm256_mul_ps(c.b1, y1)),
        _mm256_mul_ps(c.b2, y2));
    if (kMasked) {
      x2 = _mm256_blendv_ps(x2, x1, active);
      x1 = _mm256_blendv_ps(x1, x, active);
      y2 = _mm256_blendv_ps(y2, y1, active);
      y1 = _mm256_blendv_ps(y1, y, active);
    } else {
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
    }
    for (int d = kAvx2Skew - 1; d > 0; --d) history[d] = history[d - 1];
    history[0] = y;
  }

  // Lane i of this step's outputs.
  AVX2 float Lane(int i) const {
    alignas(32) float lanes[kLanes];
    _mm256_store_ps(lanes, history[0]);
    return lanes[i];
  }
};

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#include "biquad/wavefront.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

AVX2 void CascadeAvx2(const CascadeCoefficients& c, CascadeState* left, CascadeState* right,
                      const float* in_left, const float* in_right, float* out_left,
                      float* out_right, int frames) {
  avx2::RunWavefront<Avx2Channel>(c, left, right, in_left, in_right, out_left, out_right, frames);
}

#undef AVX2

}  // namespace

#endif

namespace {

const CascadeKernel kKernels[] = {
    {InstructionSet::kPlain, CascadeScalar},
#if defined(__x86_64__)
    {InstructionSet::kSse2, CascadeSse2},
    {InstructionSet::kAvx2, CascadeAvx2},
#endif
};

}  // namespace

int AvailableCascadeKernels(const CascadeKernel** kernels) {
  return SupportedKernels(kKernels, kernels);
}

const CascadeKernel& ChosenCascadeKernel() {
  static const CascadeKernel& chosen = ChosenKernel(kKernels);
  return chosen;
}

}  // namespace biquad
