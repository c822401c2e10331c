// The steps of the cascade's wavefront, written once for every vector
// kernel. Section i works on frame step - kSkew * i: its input, the output
// of section i - 1 for the same frame, was made kSkew steps earlier, so a
// step waits only for its own feedback (b1 * y1, then the two
// subtractions), not for the whole chain of additions of the step before.
//
// Each kernel's file instantiates it with its Channel, a type of its own
// file's, so every instantiation is compiled for that file's instruction
// set and inlines its steps.
#pragma once

#include <type_traits>

#include "biquad/cascade.h"

namespace biquad {

// A value of type T, for the expressions of decltype only.
template <typename T>
T& Any();

// A Channel is a kernel's layout of one channel's eight sections, a lane
// per section; this is what the wavefront asks of it. (The vector types
// carry attributes that the type comparisons do not need.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
template <typename Channel>
constexpr bool IsChannel() {
  using Coefficients = typename Channel::Coefficients;  // the block's, in the lanes
  using Vector = typename Channel::Vector;              // a value per lane
  using Mask = typename Channel::Mask;                  // which lanes step
  using K = const Coefficients;
  static_assert(std::is_same_v<decltype(Channel::kSkew), const int> && Channel::kSkew > 0,
                "kSkew: section i works on frame step - kSkew * i");
  static_assert(
      std::is_same_v<decltype(Channel::LoadCoefficients(Any<const CascadeCoefficients>())),
                     Coefficients>,
      "static Coefficients LoadCoefficients(const CascadeCoefficients&)");
  static_assert(std::is_same_v<decltype(Channel::ActiveLanes(Any<K>(), 0, 0)), Mask>,
                "static Mask ActiveLanes(k, step, frames): the sections with a frame at the step");
  static_assert(std::is_void_v<decltype(Any<Channel>().Load(Any<K>(), Any<const CascadeState>()))>,
                "void Load(k, const CascadeState&)");
  static_assert(
      std::is_void_v<decltype(Any<const Channel>().Store(Any<K>(), Any<CascadeState*>()))>,
      "void Store(k, CascadeState*) const: the sections in use only");
  static_assert(std::is_same_v<decltype(Any<Channel>().Step(Any<K>(), 0.0f, Any<Mask>())), Vector>,
                "Vector Step(k, input, mask): a step where only the masked sections have a frame; "
                "every lane's output");
  static_assert(std::is_same_v<decltype(Any<Channel>().SteadyStep(Any<K>(), 0.0f)), Vector>,
                "Vector SteadyStep(k, input): a step where every section has a frame");
  static_assert(std::is_void_v<decltype(Any<Channel>().LeaveSteady())>,
                "void LeaveSteady(): after the steady steps, before the next Step");
  static_assert(std::is_same_v<decltype(Channel::LastOutput(Any<K>(), Any<const Vector>())), float>,
                "static float LastOutput(k, outputs): the last section's output");
  return true;
}
#pragma GCC diagnostic pop

template <typename Channel, bool kStereo>
inline void Wavefront(const CascadeCoefficients& c, CascadeState* left, CascadeState* right,
                      const float* in_left, const float* in_right, float* out_left,
                      float* out_right, int frames) {
  const typename Channel::Coefficients k = Channel::LoadCoefficients(c);
  Channel l, r;
  l.Load(k, *left);
  if (kStereo) r.Load(k, *right);
  // Frame n leaves the last section lag steps after it entered the first.
  const int lag = Channel::kSkew * (c.sections - 1), steps = frames + lag;
  // Ramping in or out: only the sections that have a frame at this step.
  auto ramp_step = [&](int s) {
    const float in_l = s < frames ? in_left[s] : 0.0f;
    const float in_r = kStereo && s < frames ? in_right[s] : 0.0f;
    const typename Channel::Mask active = Channel::ActiveLanes(k, s, frames);
    const typename Channel::Vector y_l = l.Step(k, in_l, active);
    typename Channel::Vector y_r;
    if (kStereo) y_r = r.Step(k, in_r, active);
    if (s >= lag) {
      out_left[s - lag] = Channel::LastOutput(k, y_l);
      if (kStereo) out_right[s - lag] = Channel::LastOutput(k, y_r);
    }
  };
  int s = 0;
  for (; s < lag && s < steps; ++s) ramp_step(s);
  if (s < frames) {
    for (; s < frames; ++s) {
      const typename Channel::Vector y_l = l.SteadyStep(k, in_left[s]);
      out_left[s - lag] = Channel::LastOutput(k, y_l);
      if (kStereo) {
        const typename Channel::Vector y_r = r.SteadyStep(k, in_right[s]);
        out_right[s - lag] = Channel::LastOutput(k, y_r);
      }
    }
    l.LeaveSteady();
    if (kStereo) r.LeaveSteady();
  }
  for (; s < steps; ++s) ramp_step(s);
  l.Store(k, left);
  if (kStereo) r.Store(k, right);
}

// The kernel: a right channel only when the block has one.
template <typename Channel>
inline void RunWavefront(const CascadeCoefficients& c, CascadeState* left, CascadeState* right,
                         const float* in_left, const float* in_right, float* out_left,
                         float* out_right, int frames) {
  static_assert(IsChannel<Channel>());
  if (right != nullptr) {
    Wavefront<Channel, true>(c, left, right, in_left, in_right, out_left, out_right, frames);
  } else {
    Wavefront<Channel, false>(c, left, right, in_left, in_right, out_left, out_right, frames);
  }
}

}  // namespace biquad
