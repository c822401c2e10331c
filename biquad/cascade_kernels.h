// The cascade's vector kernels, one source file per instruction set, each
// compiled for its set (CMakeLists.txt). Only the kernel table in
// cascade.cpp names them, and runs one only where the processor has its set.
#pragma once

#include "biquad/cascade.h"

#if defined(__x86_64__)

namespace biquad {

void CascadeSse2(const CascadeCoefficients& c, CascadeState* left, CascadeState* right,
                 const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames);

void CascadeAvx2(const CascadeCoefficients& c, CascadeState* left, CascadeState* right,
                 const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames);

}  // namespace biquad

#endif
