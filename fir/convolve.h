// FIR convolution kernels over a linear buffer of inputs. Every kernel gives
// the same bits: each output's sum starts at +0 and adds h[k] * x(n - k) in
// increasing k, every product and sum rounded to single precision. The
// vector kernels compute several outputs side by side, one per lane.
//
// Exactness rests on: no contraction into fused multiply-adds and no
// reassociation (the engine's target is compiled with -ffp-contract=off
// -fno-fast-math, after any flags of the user's); the +0 start, so that a
// first product of -0 gives +0; the increasing order of k within each lane.
// Which NaN comes out of an operation on two NaNs may differ between kernels.
#pragma once

#include "app/kernel_table.h"

namespace fir {

// A call of a kernel takes at most this many taps; frames beyond the chunk
// are filtered as well, but the AVX2 kernel's copies are sized for a chunk.
constexpr int kMaxTaps = 400;
constexpr int kChunkFrames = 2048;

// out[n] = h[0]*x(n) + h[1]*x(n-1) + ... + h[taps-1]*x(n-taps+1) for
// n < frames, where x(i) is inputs[taps - 1 + i]: `inputs` holds the
// taps - 1 inputs before the first output's, oldest first, then `frames` more.
using ConvolveFn = void (*)(const float* h, int taps, const float* inputs, float* out, int frames);

using ConvolveKernel = Kernel<ConvolveFn>;

// The kernels this processor can run, the plain one first; returns their
// count.
int AvailableConvolveKernels(const ConvolveKernel** kernels);

// The one the programs run: the widest of them.
const ConvolveKernel& ChosenConvolveKernel();

}  // namespace fir
