// The cascade's AVX2 kernel: a channel's eight sections in one vector. This
// file is compiled for AVX2 and runs only where the processor has it: no
// inline function that other files also use may be defined or instantiated
// here, since the linker could then keep this file's AVX2 copy for all.
#include <immintrin.h>

#include <climits>

#include "biquad/cascade_kernels.h"
#include "biquad/wavefront.h"

namespace biquad {

namespace {

// The skew that measured fastest; a longer one needs more registers.
constexpr int kAvx2Skew = 3;

// Lanes in reverse: lane j holds section last - j, so that the last
// section's output is lane 0, stored without a shuffle. Lanes beyond `last`
// hold the unused sections in place.
struct Avx2Coefficients {
  __m256 a0, a1, a2, b1, b2;
  __m256i order;  // lane j <-> section order[j], either way
  __m256 first;   // the first section's lane
  __m256i start;  // lane j's first step; never for unused lanes
  __m256i used;   // in section order: the sections in use
};

struct Avx2Channel {
  static constexpr int kSkew = kAvx2Skew;
  using Vector = __m256;
  using Coefficients = Avx2Coefficients;
  using Mask = __m256;

  static __m256 InLanes(const Lanes& per_section, __m256i order) {
    return _mm256_permutevar8x32_ps(_mm256_load_ps(per_section.v), order);
  }
  // The sections in use only: the others keep what they hold.
  static void ToSections(const Coefficients& k, __m256 lanes, Lanes* per_section) {
    _mm256_maskstore_ps(per_section->v, k.used, _mm256_permutevar8x32_ps(lanes, k.order));
  }

  static Coefficients LoadCoefficients(const CascadeCoefficients& c) {
    const int last = c.sections - 1;
    alignas(32) int order[kLanes], start[kLanes], used[kLanes];
    for (int j = 0; j < kLanes; ++j) {
      order[j] = j <= last ? last - j : j;
      start[j] = j <= last ? kSkew * (last - j) : INT_MAX;
      used[j] = j <= last ? -1 : 0;
    }
    Coefficients k;
    k.order = _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
    k.start = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
    k.used = _mm256_load_si256(reinterpret_cast<const __m256i*>(used));
    k.first = _mm256_castsi256_ps(_mm256_cmpeq_epi32(k.order, _mm256_setzero_si256()));
    k.a0 = InLanes(c.a0, k.order);
    k.a1 = InLanes(c.a1, k.order);
    k.a2 = InLanes(c.a2, k.order);
    k.b1 = InLanes(c.b1, k.order);
    k.b2 = InLanes(c.b2, k.order);
    return k;
  }

  // Lanes whose section has a frame at this step: 0 <= step - start < frames.
  static Mask ActiveLanes(const Coefficients& k, int step, int frames) {
    return _mm256_castsi256_ps(
        _mm256_andnot_si256(_mm256_cmpgt_epi32(k.start, _mm256_set1_epi32(step)),
                            _mm256_cmpgt_epi32(k.start, _mm256_set1_epi32(step - frames))));
  }

  __m256 x1, x2, y1, y2;
  // Every lane's y of the last kAvx2Skew steps, newest first. Steady steps
  // read y1 and y2 for the two newest, which hold the same outputs there.
  __m256 history[kAvx2Skew];

  void Load(const Coefficients& k, const CascadeState& s) {
    x1 = InLanes(s.x1, k.order);
    x2 = InLanes(s.x2, k.order);
    y1 = InLanes(s.y1, k.order);
    y2 = InLanes(s.y2, k.order);
    for (__m256& made : history) made = _mm256_setzero_ps();  // read by no active lane
  }
  void Store(const Coefficients& k, CascadeState* s) const {
    ToSections(k, x1, &s->x1);
    ToSections(k, x2, &s->x2);
    ToSections(k, y1, &s->y1);
    ToSections(k, y2, &s->y2);
  }

  // Each section's input: the previous section's output made kSkew steps
  // ago, a lane up; the first section's is `input`.
  static __m256 Inputs(const Coefficients& k, __m256 made, float input) {
    const __m256i from_lane_above = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(made, from_lane_above), _mm256_set1_ps(input),
                            k.first);
  }
  __m256 Outputs(const Coefficients& k, __m256 x) const {
    return _mm256_sub_ps(
        _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k.a0, x), _mm256_mul_ps(k.a1, x1)),
                                    _mm256_mul_ps(k.a2, x2)),
                      _mm256_mul_ps(k.b1, y1)),
        _mm256_mul_ps(k.b2, y2));
  }

  // Lanes outside `active` keep their state.
  __m256 Step(const Coefficients& k, float input, __m256 active) {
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
  __m256 SteadyStep(const Coefficients& k, float input) {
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
  void LeaveSteady() {
    history[0] = y1;
    history[1] = y2;
  }

  static float LastOutput(const Coefficients&, __m256 y) { return _mm256_cvtss_f32(y); }
};

}  // namespace

void CascadeAvx2(const CascadeCoefficients& c, CascadeState* left, CascadeState* right,
                 const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames) {
  RunWavefront<Avx2Channel>(c, left, right, in_left, in_right, out_left, out_right, frames);
}

}  // namespace biquad
