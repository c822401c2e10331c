/*
 * Pairs the plain convolution loop with the table of kernels, through which callers list those the
 * processor can run or get the chosen one.
 */
#include "fir/convolve.h"

#include "fir/convolve_kernels.h"

namespace fir {

void ConvolveScalar(const float* h, int taps, const float* inputs, float* out, int frames) {
  // x(n) is newest[n]: with 3 taps, output 0 takes inputs[2], inputs[1] and inputs[0], in that
  // order.
  const float* newest = inputs + (taps - 1);
  for (int n = 0; n < frames; ++n) {
    float sum = 0.0f;
    for (int k = 0; k < taps; ++k) sum += newest[n - k] * h[k];
    out[n] = sum;
  }
}

namespace {

const ConvolveKernel kKernelList[] = {
    {InstructionSet::kPlain, ConvolveScalar},
#if defined(__x86_64__)
    {InstructionSet::kSse2, ConvolveSse2},
    {InstructionSet::kAvx2, ConvolveAvx2Segments},
#endif
};
const KernelTable kKernels(kKernelList);

}  // namespace

int AvailableConvolveKernels(const ConvolveKernel** kernels) { return kKernels.Available(kernels); }

const ConvolveKernel& ChosenConvolveKernel() { return kKernels.Chosen(); }

}  // namespace fir
