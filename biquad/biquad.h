// Cascade of up to 8 second-order IIR sections in Direct Form I.
//
// Section i computes
//   y[n] = a0*x[n] + a1*x[n-1] + a2*x[n-2] - b1*y[n-1] - b2*y[n-2]
// in single precision, each product rounded and the terms combined from
// left to right; section i+1 takes section i's output of the same frame.
#pragma once

#include "app/engine_operations.h"
#include "biquad/cascade.h"

namespace biquad {

constexpr int kMaxSections = 8;
constexpr int kCoefficientsPerSection = 5;
constexpr int kMaxEntries = kMaxSections * kCoefficientsPerSection;  // lines of a file

// Coefficients per section, and the number of active sections.
extern float a0[kMaxSections];
extern float a1[kMaxSections];
extern float a2[kMaxSections];
extern float b1[kMaxSections];
extern float b2[kMaxSections];
extern int BiquadN;

// Delay registers of each channel, in the layout the kernels work on: for
// each section (a lane), x[n-1], x[n-2], y[n-1] and y[n-2].
extern CascadeState biqregL;
extern CascadeState biqregR;

// Loads the coefficient file: one number per line, a0 a1 a2 b1 b2 for each
// section in turn, at most 40 lines. Prints "BiquadN = %d". False when the
// file cannot be opened or yields no coefficient (the reason is printed).
bool TxtLoad(const char* path);

// Puts a0 to b2 of the active sections into the layout the kernels read.
// TxtLoad does; whoever sets the coefficients or BiquadN otherwise calls it
// before filtering.
void LayOutCoefficients();

// Sets every delay register of both channels to 0.
void ClearRegisters();

// The registers of the channel pair being filtered: biqregL and biqregR.
PairState LivePairState();

// Filters one frame through the cascade: the left channel through biqregL,
// the right through biqregR, with the same coefficients. It is a batch of
// one frame. The engine's per-frame operation, the reference FilterBatch is
// held to: the programs stream batches and call only FilterBatch; the tests
// and fuzzers call this.
void filter(float* out_left, float* out_right, float in_left, float in_right);

// Filters `frames` frames at once: the same outputs, and the same registers
// afterwards, as that many calls of filter. Uses the chosen kernel. Null
// right pointers: no right channel (see BatchFilterFn). The registers of
// sections at and beyond BiquadN are left as they are.
void FilterBatch(const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames);
// The same with a chosen kernel.
void FilterBatchWith(CascadeFn run, const float* in_left, const float* in_right, float* out_left,
                     float* out_right, int frames);

}  // namespace biquad
