// The FIR's kernels beyond the plain loop, one source file per instruction
// set, each compiled for its set (CMakeLists.txt). Only the kernel table in
// convolve.cpp names them, and runs one only where the processor has its
// set. Each hands the frames its vectors do not fill to a narrower kernel.
#pragma once

namespace fir {

void ConvolveScalar(const float* h, int taps, const float* inputs, float* out, int frames);

#if defined(__x86_64__)
void ConvolveSse2(const float* h, int taps, const float* inputs, float* out, int frames);
void ConvolveAvx2Segments(const float* h, int taps, const float* inputs, float* out, int frames);
#endif

}  // namespace fir
