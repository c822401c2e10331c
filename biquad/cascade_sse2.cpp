// The cascade's SSE2 kernel: a channel's eight sections in two vectors, lo
// (sections 0-3) and hi (4-7).
#include <immintrin.h>

#include "biquad/cascade_kernels.h"
#include "biquad/wavefront.h"

namespace biquad {

namespace {

// The skew that measured fastest; a longer one needs more registers.
constexpr int kSse2Skew = 2;

struct Sse2Coefficients {
  __m128 a0[2], a1[2], a2[2], b1[2], b2[2];
  __m128 used[2];  // the sections in use
  int last;        // the last section's lane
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
    for (int h = 0; h < 2; ++h) {
      const __m128i lane = _mm_setr_epi32(4 * h, 4 * h + 1, 4 * h + 2, 4 * h + 3);
      k.used[h] = _mm_castsi128_ps(_mm_cmplt_epi32(lane, _mm_set1_epi32(c.sections)));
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
  // The sections in use only: the others keep what they hold.
  void Store(const Coefficients& k, CascadeState* s) const {
    for (int h = 0; h < 2; ++h) {
      auto store = [&k, h](float* to, __m128 lanes) {
        const __m128 kept = _mm_andnot_ps(k.used[h], _mm_load_ps(to + 4 * h));
        _mm_store_ps(to + 4 * h, _mm_or_ps(_mm_and_ps(k.used[h], lanes), kept));
      };
      store(s->x1.v, x1[h]);
      store(s->x2.v, x2[h]);
      store(s->y1.v, y1[h]);
      store(s->y2.v, y2[h]);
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

}  // namespace

void CascadeSse2(const CascadeCoefficients& c, CascadeState* left, CascadeState* right,
                 const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames) {
  RunWavefront<Sse2Channel>(c, left, right, in_left, in_right, out_left, out_right, frames);
}

}  // namespace biquad
