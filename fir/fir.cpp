#include "fir/fir.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/number_lines.h"

namespace fir {

float hh[kMaxTaps];
int TapN;
float ringbufl[kMaxTaps - 1 + kChunkFrames];
float ringbufr[kMaxTaps - 1 + kChunkFrames];

static_assert((kMaxTaps - 1) * sizeof(float) <= kMaxPairStateBytes, "a channel pair's history");

namespace {

// Without taps (a file that held none, which TxtLoad refuses, leaves TapN
// at 0) hh[0] is 0: the filter is one tap of 0, and no history is read
// before its buffer.
int ActiveTaps() { return std::max(TapN, 1); }

// A chunk of one channel: its inputs behind the history, the kernel over
// them, and the newest inputs slid to the front as the next history.
void FilterChunk(ConvolveFn convolve, float* history, const float* in, float* out, int frames) {
  const int taps = ActiveTaps();
  std::copy(in, in + frames, history + taps - 1);
  convolve(hh, taps, history, out, frames);
  std::copy(history + frames, history + frames + taps - 1, history);
}

}  // namespace

bool TxtLoad(const char* path, float* taps) {
  NumberLines lines;
  if (!ReadNumberFile(path, taps, kMaxTaps, &lines)) return false;
  TapN = lines.count;
  std::printf("TapN = %d\n", TapN);
  return ReportNumberLines(path, lines, "tap");
}

bool Load(const char* path) { return TxtLoad(path, hh); }

void filter(float* out_left, float* out_right, float in_left, float in_right) {
  FilterBatch(&in_left, &in_right, out_left, out_right, 1);
}

void FilterBatchWith(ConvolveFn convolve, const float* in_left, const float* in_right,
                     float* out_left, float* out_right, int frames) {
  // Without a right channel its history stays as silent as its input.
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int chunk = std::min(kChunkFrames, frames - done);
    FilterChunk(convolve, ringbufl, in_left + done, out_left + done, chunk);
    if (in_right) FilterChunk(convolve, ringbufr, in_right + done, out_right + done, chunk);
  }
}

void FilterBatch(const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames) {
  FilterBatchWith(ChosenConvolveKernel().run, in_left, in_right, out_left, out_right, frames);
}

void ClearHistory() {
  std::fill(std::begin(ringbufl), std::end(ringbufl), 0.0f);
  std::fill(std::begin(ringbufr), std::end(ringbufr), 0.0f);
}

PairState LivePairState() {
  return {ringbufl, ringbufr, static_cast<size_t>(ActiveTaps() - 1) * sizeof(float)};
}

}  // namespace fir
