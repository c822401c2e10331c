/*
 * Holds the plain cascade kernel and the table from which a kernel is picked for this processor.
 * The plain kernel finishes one frame through all sections before the next.
 */
#include "biquad/cascade.h"

#include "biquad/cascade_kernels.h"

namespace biquad {

namespace {

float ScalarChannel(const CascadeCoefficients& c, CascadeState* s, float x) {
  for (int i = 0; i < c.sections; ++i) {
    // C++ groups these terms from left to right, the order the vector kernels repeat; regrouping
    // them would change the rounding and so the bits.
    const float y = c.a0.v[i] * x + c.a1.v[i] * s->x1.v[i] + c.a2.v[i] * s->x2.v[i] -
                    c.b1.v[i] * s->y1.v[i] - c.b2.v[i] * s->y2.v[i];
    // The older register is filled first: setting x1 before x2 would lose x[n-1].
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

namespace {

const CascadeKernel kKernelList[] = {
    {InstructionSet::kPlain, CascadeScalar},
#if defined(__x86_64__)
    {InstructionSet::kSse2, CascadeSse2},
    {InstructionSet::kAvx2, CascadeAvx2},
#endif
};
const KernelTable kKernels(kKernelList);

}  // namespace

int AvailableCascadeKernels(const CascadeKernel** kernels) { return kKernels.Available(kernels); }

const CascadeKernel& ChosenCascadeKernel() { return kKernels.Chosen(); }

}  // namespace biquad
