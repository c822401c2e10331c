// FIR filter of up to 400 taps over the history of past inputs:
//   y[n] = hh[0]*x[n] + hh[1]*x[n-1] + ... + hh[TapN-1]*x[n-TapN+1]
// in single precision, the sum starting at +0 and adding the rounded
// products in increasing tap order.
#pragma once

#include "app/engine_operations.h"
#include "fir/convolve.h"

namespace fir {

// The taps, hh[k] weighting the input k frames old, and their count.
extern float hh[kMaxTaps];
extern int TapN;

// The inputs of each channel in the layout the kernels read: the TapN - 1
// inputs before the next frame, oldest first (0 before the first frame),
// followed, while a chunk of at most kChunkFrames frames is filtered, by its
// inputs. After each chunk the newest TapN - 1 slide to the front: not a
// ring, whatever the names say, but a sliding linear buffer, so that a
// kernel reads every tap's input as one contiguous run.
extern float ringbufl[kMaxTaps - 1 + kChunkFrames];
extern float ringbufr[kMaxTaps - 1 + kChunkFrames];

// Loads the tap file into `taps`: one tap per line, the newest input's tap
// first, at most 400 lines. Prints "TapN = %d". False when the file cannot
// be opened or holds no tap (the reason is printed). Unlike
// biquad::TxtLoad, which fills the cascade's own arrays, it is given the
// array to fill.
bool TxtLoad(const char* path, float* taps);
// The program's loader: TxtLoad into hh, of the one shape the driver calls
// for both engines (biquad::TxtLoad has it already).
bool Load(const char* path);

// Filters one frame: each output is its channel's sum over the frame's
// input and the ones before it. It is a batch of one frame. The engine's
// per-frame operation, the reference FilterBatch is held to: the programs
// stream batches and call only FilterBatch; the tests and fuzzers call this.
void filter(float* out_left, float* out_right, float in_left, float in_right);

// Filters `frames` frames at once: the same outputs, and the same state
// afterwards, as that many calls of filter. Uses the chosen kernel. Null
// right pointers: no right channel (see BatchFilterFn).
void FilterBatch(const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames);
// The same with a chosen kernel.
void FilterBatchWith(ConvolveFn convolve, const float* in_left, const float* in_right,
                     float* out_left, float* out_right, int frames);

// Puts the histories back to silence.
void ClearHistory();

// The history of the channel pair being filtered: the first TapN - 1
// entries of ringbufl and ringbufr.
PairState LivePairState();

}  // namespace fir
