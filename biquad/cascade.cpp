#include "biquad/cascade.h"

#include <algorithm>
#include <iterator>
#include <limits>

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
  int last;  // the last section's lane
};

// Which lanes step, lo and hi.
struct Sse2Mask {
  __m128i half[2];
};

// A channel's lanes, lo and hi.
struct Sse2Vector {
  __m128 half[2];
};

struct Sse2Channel {
  static constexpr int kSkew = kSse2Skew;
  using Vector = Sse2Vector;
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
    k.last = c.sections - 1;
    return k;
  }

  // Lanes i with 0 <= step - kSkew * i < frames: sections that have a
  // frame to work on at this step.
  static Mask ActiveLanes(const Coefficients&, int step, int frames) {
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

  __m128 x1[2], x2[2], y1[2], y2[2];
  // Every lane's y of the last kSse2Skew steps, newest first. Steady steps
  // read y1 and y2 instead, which hold the same outputs there.
  __m128 history[kSse2Skew][2];

  void Load(const Coefficients&, const CascadeState& s) {
    for (int h = 0; h < 2; ++h) {
      x1[h] = _mm_load_ps(s.x1.v + 4 * h);
      x2[h] = _mm_load_ps(s.x2.v + 4 * h);
      y1[h] = _mm_load_ps(s.y1.v + 4 * h);
      y2[h] = _mm_load_ps(s.y2.v + 4 * h);
      for (int d = 0; d < kSse2Skew; ++d)
        history[d][h] = _mm_setzero_ps();  // read by no active lane
    }
  }
  void Store(const Coefficients&, CascadeState* s) const {
    for (int h = 0; h < 2; ++h) {
      _mm_store_ps(s->x1.v + 4 * h, x1[h]);
      _mm_store_ps(s->x2.v + 4 * h, x2[h]);
      _mm_store_ps(s->y1.v + 4 * h, y1[h]);
      _mm_store_ps(s->y2.v + 4 * h, y2[h]);
    }
  }

  // Section i's input: section i - 1's output made kSkew steps ago; the
  // first section's is `input`.
  static Vector Inputs(const __m128 made[2], float input) {
    const __m128 shifted_lo = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(made[0]), 4));
    const __m128 shifted_hi = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(made[1]), 4));
    return {{_mm_move_ss(shifted_lo, _mm_set_ss(input)),
             _mm_move_ss(shifted_hi, _mm_shuffle_ps(made[0], made[0], 0xFF))}};
  }
  Vector Outputs(const Sse2Coefficients& c, const Vector& x) const {
    Vector y;
    for (int h = 0; h < 2; ++h) {
      y.half[h] = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c.a0[h], x.half[h]),
                                                              _mm_mul_ps(c.a1[h], x1[h])),
                                                   _mm_mul_ps(c.a2[h], x2[h])),
                                        _mm_mul_ps(c.b1[h], y1[h])),
                             _mm_mul_ps(c.b2[h], y2[h]));
    }
    return y;
  }

  // Lanes outside `active` keep their state.
  Vector Step(const Sse2Coefficients& c, float input, Sse2Mask active) {
    const Vector x = Inputs(history[kSse2Skew - 1], input);
    const Vector y = Outputs(c, x);
    for (int h = 0; h < 2; ++h) {
      const __m128 m = _mm_castsi128_ps(active.half[h]);
      auto pick = [m](__m128 fresh, __m128 old) {
        return _mm_or_ps(_mm_and_ps(m, fresh), _mm_andnot_ps(m, old));
      };
      x2[h] = pick(x1[h], x2[h]);
      x1[h] = pick(x.half[h], x1[h]);
      y2[h] = pick(y1[h], y2[h]);
      y1[h] = pick(y.half[h], y1[h]);
      for (int d = kSse2Skew - 1; d > 0; --d) history[d][h] = history[d - 1][h];
      history[0][h] = y.half[h];
    }
    return y;
  }
  Vector SteadyStep(const Sse2Coefficients& c, float input) {
    static_assert(kSse2Skew == 2, "the input's history is y2");
    const Vector x = Inputs(y2, input);
    const Vector y = Outputs(c, x);
    for (int h = 0; h < 2; ++h) {
      x2[h] = x1[h];
      x1[h] = x.half[h];
      y2[h] = y1[h];
      y1[h] = y.half[h];
    }
    return y;
  }
  void LeaveSteady() {
    for (int h = 0; h < 2; ++h) {
      history[0][h] = y1[h];
      history[1][h] = y2[h];
    }
  }

  static float LastOutput(const Coefficients& k, const Vector& y) {
    alignas(16) float each[kLanes];
    _mm_store_ps(each, y.half[0]);
    _mm_store_ps(each + 4, y.half[1]);
    return each[k.last];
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

constexpr int kAvx2Skew = 3;

#define AVX2 __attribute__((target("avx2")))

// Lanes in reverse: lane j holds section last - j, so that the last
// section's output is lane 0, stored without a shuffle. Lanes beyond `last`
// hold the unused sections in place.
struct Avx2Coefficients {
  __m256 a0, a1, a2, b1, b2;
  __m256i order;  // lane j <-> section order[j], either way
  __m256 first;   // the first section's lane
  __m256i start;  // lane j's first step; never for unused lanes
};

struct Avx2Channel {
  static constexpr int kSkew = kAvx2Skew;
  using Vector = __m256;
  using Coefficients = Avx2Coefficients;
  using Mask = __m256;

  AVX2 static __m256 InLanes(const Lanes& per_section, __m256i order) {
    return _mm256_permutevar8x32_ps(_mm256_load_ps(per_section.v), order);
  }
  AVX2 static void ToSections(__m256 lanes, __m256i order, Lanes* per_section) {
    _mm256_store_ps(per_section->v, _mm256_permutevar8x32_ps(lanes, order));
  }

  AVX2 static Coefficients LoadCoefficients(const CascadeCoefficients& c) {
    const int last = c.sections - 1;
    alignas(32) int order[kLanes], start[kLanes];
    for (int j = 0; j < kLanes; ++j) {
      order[j] = j <= last ? last - j : j;
      start[j] = j <= last ? kSkew * (last - j) : std::numeric_limits<int>::max();
    }
    Coefficients k;
    k.order = _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
    k.start = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
    k.first = _mm256_castsi256_ps(_mm256_cmpeq_epi32(k.order, _mm256_setzero_si256()));
    k.a0 = InLanes(c.a0, k.order);
    k.a1 = InLanes(c.a1, k.order);
    k.a2 = InLanes(c.a2, k.order);
    k.b1 = InLanes(c.b1, k.order);
    k.b2 = InLanes(c.b2, k.order);
    return k;
  }

  // Lanes whose section has a frame at this step: 0 <= step - start < frames.
  AVX2 static Mask ActiveLanes(const Coefficients& k, int step, int frames) {
    return _mm256_castsi256_ps(
        _mm256_andnot_si256(_mm256_cmpgt_epi32(k.start, _mm256_set1_epi32(step)),
                            _mm256_cmpgt_epi32(k.start, _mm256_set1_epi32(step - frames))));
  }

  __m256 x1, x2, y1, y2;
  // Every lane's y of the last kAvx2Skew steps, newest first. Steady steps
  // read y1 and y2 for the two newest, which hold the same outputs there.
  __m256 history[kAvx2Skew];

  AVX2 void Load(const Coefficients& k, const CascadeState& s) {
    x1 = InLanes(s.x1, k.order);
    x2 = InLanes(s.x2, k.order);
    y1 = InLanes(s.y1, k.order);
    y2 = InLanes(s.y2, k.order);
    for (__m256& made : history) made = _mm256_setzero_ps();  // read by no active lane
  }
  AVX2 void Store(const Coefficients& k, CascadeState* s) const {
    ToSections(x1, k.order, &s->x1);
    ToSections(x2, k.order, &s->x2);
    ToSections(y1, k.order, &s->y1);
    ToSections(y2, k.order, &s->y2);
  }

  // Each section's input: the previous section's output made kSkew steps
  // ago, a lane up; the first section's is `input`.
  AVX2 static __m256 Inputs(const Coefficients& k, __m256 made, float input) {
    const __m256i from_lane_above = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(made, from_lane_above), _mm256_set1_ps(input),
                            k.first);
  }
  AVX2 __m256 Outputs(const Coefficients& k, __m256 x) const {
    return _mm256_sub_ps(
        _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k.a0, x), _mm256_mul_ps(k.a1, x1)),
                                    _mm256_mul_ps(k.a2, x2)),
                      _mm256_mul_ps(k.b1, y1)),
        _mm256_mul_ps(k.b2, y2));
  }

  // Lanes outside `active` keep their state.
  AVX2 __m256 Step(const Coefficients& k, float input, __m256 active) {
    const __m256 x = Inputs(k, history[kAvx2Skew - 1], input);
    const __m256 y = Outputs(k, x);
    x2 = _mm256_blendv_ps(x2, x1, active);
    x1 = _mm256_blendv_ps(x1, x, active);
    y2 = _mm256_blendv_ps(y2, y1, active);
    y1 = _mm256_blendv_ps(y1, y, active);
    for (int d = kAvx2Skew - 1; d > 0; --d) history[d] = history[d - 1];
    history[0] = y;
    return y;
  }
  AVX2 __m256 SteadyStep(const Coefficients& k, float input) {
    static_assert(kAvx2Skew > 2, "y2 is the input's history below a skew of 3");
    const __m256 x = Inputs(k, history[kAvx2Skew - 1], input);
    const __m256 y = Outputs(k, x);
    for (int d = kAvx2Skew - 1; d > 2; --d) history[d] = history[d - 1];
    history[2] = y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  AVX2 void LeaveSteady() {
    history[0] = y1;
    history[1] = y2;
  }

  AVX2 static float LastOutput(const Coefficients&, __m256 y) { return _mm256_cvtss_f32(y); }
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
