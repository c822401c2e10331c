// Block kernels for the biquad cascade. The state of a channel is held a
// lane per section; each kernel gives the same bits as the per-frame filter,
// since every section still computes
//   y = ((((a0*x + a1*x1) + a2*x2) - b1*y1) - b2*y2)
// with each product and each sum rounded to single precision.
//
// Exactness rests on: no contraction into fused multiply-adds and no
// reassociation (the engine's target is compiled with -ffp-contract=off
// -fno-fast-math, after any flags of the user's); the terms in the order
// above; rounding to nearest and subnormals kept, as the processor starts.
// Which NaN comes out of an operation on two NaNs may differ between
// kernels; every NaN is written to a file as 0 or as one quiet NaN.
//
// The vector kernels run the sections as a wavefront with a skew k: at step
// s, section i works on frame s - k * i, taking the output that section
// i - 1 produced k steps earlier, so a step waits only for its own
// feedback. Both channels advance side by side, a vector each.
#pragma once

#include "app/kernel_table.h"

namespace biquad {

constexpr int kLanes = 8;  // one per section

struct alignas(32) Lanes {
  float v[kLanes];
};

struct CascadeCoefficients {
  Lanes a0, a1, a2, b1, b2;  // lanes at and beyond `sections` are 0
  int sections;              // 1 to 8
};

struct CascadeState {
  Lanes x1, x2, y1, y2;  // each section's x[n-1], x[n-2], y[n-1], y[n-2]
};

// `right` and its pointers are null for a block without a right channel.
// A kernel changes the registers of the active sections only.
using CascadeFn = void (*)(const CascadeCoefficients& c, CascadeState* left, CascadeState* right,
                           const float* in_left, const float* in_right, float* out_left,
                           float* out_right, int frames);

// A plain loop per frame and section.
void CascadeScalar(const CascadeCoefficients& c, CascadeState* left, CascadeState* right,
                   const float* in_left, const float* in_right, float* out_left, float* out_right,
                   int frames);

using CascadeKernel = Kernel<CascadeFn>;

// The kernels this processor can run, the plain one first; returns their
// count.
int AvailableCascadeKernels(const CascadeKernel** kernels);

// The one the programs run: the widest of them.
const CascadeKernel& ChosenCascadeKernel();

}  // namespace biquad
