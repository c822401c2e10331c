#include "fir/fir.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/number_lines.h"

namespace fir {

float hh[kMaxTaps];
int TapN;
float ringbufl[kMaxTaps];
float ringbufr[kMaxTaps];
int N;

namespace {

// The history of every channel pair; the live pair's is in use in ringbufl,
// ringbufr and N, and its entry here is stale.
struct PairHistory {
  float left[kMaxTaps], right[kMaxTaps];
  int position;
};
PairHistory pair_history[kMaxChannelPairs];
int live_pair = 0;

// The newest input sits at N, older ones below it and then, wrapping, from
// TapN - 1 down to N + 1.
float Convolve(const float* history) {
  float sum = 0.0f;
  int k = 0;
  for (int p = N; p >= 0; --p) sum += history[p] * hh[k++];
  for (int p = TapN - 1; p > N; --p) sum += history[p] * hh[k++];
  return sum;
}

constexpr int kChunkFrames = 2048;

// The TapN - 1 inputs before the current frame, oldest first: positions
// N + 1 to TapN - 1, then 0 to N - 1.
void LoadPast(const float* history, float* past) {
  past = std::copy(history + N + 1, history + TapN, past);
  std::copy(history, history + N, past);
}

// Leaves the history as `frames` calls of filter would: frame i at
// (N + i) mod TapN.
void StoreRecent(float* history, const float* in, int frames) {
  const int first = frames > TapN ? frames - TapN : 0;
  int position = (N + first) % TapN;
  for (int i = first; i < frames; ++i) {
    history[position] = in[i];
    if (++position == TapN) position = 0;
  }
}

void ConvolveChannel(ConvolveFn convolve, const float* history, const float* in, float* out,
                     int frames) {
  static float inputs[kMaxTaps - 1 + kChunkFrames];
  LoadPast(history, inputs);
  std::copy(in, in + frames, inputs + TapN - 1);
  convolve(hh, TapN, inputs, out, frames);
}

}  // namespace

bool TxtLoad(const char* path, float* taps) {
  NumberLines lines;
  if (!ReadNumberFile(path, taps, kMaxTaps, &lines)) return false;
  TapN = lines.count;
  std::printf("TapN = %d\n", TapN);
  return ReportNumberLines(path, lines, "tap");
}

void filter(float* out_left, float* out_right, float in_left, float in_right) {
  ringbufl[N] = in_left;
  ringbufr[N] = in_right;
  *out_left = Convolve(ringbufl);
  *out_right = Convolve(ringbufr);
  if (++N >= TapN) N = 0;
}

void FilterBlockWith(ConvolveFn convolve, const float* in_left, const float* in_right,
                     float* out_left, float* out_right, int frames) {
  if (TapN < 1) {
    float unused;
    for (int n = 0; n < frames; ++n) {
      filter(&out_left[n], in_right ? &out_right[n] : &unused, in_left[n],
             in_right ? in_right[n] : 0.0f);
    }
    return;
  }
  // Without a right channel its history stays as silent as its input.
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int chunk = std::min(kChunkFrames, frames - done);
    ConvolveChannel(convolve, ringbufl, in_left + done, out_left + done, chunk);
    if (in_right) ConvolveChannel(convolve, ringbufr, in_right + done, out_right + done, chunk);
    StoreRecent(ringbufl, in_left + done, chunk);
    if (in_right) StoreRecent(ringbufr, in_right + done, chunk);
    N = (N + chunk) % TapN;
  }
}

void FilterBlock(const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames) {
  FilterBlockWith(ChosenConvolveKernel().run, in_left, in_right, out_left, out_right, frames);
}

void ClearHistory() {
  std::fill(std::begin(ringbufl), std::end(ringbufl), 0.0f);
  std::fill(std::begin(ringbufr), std::end(ringbufr), 0.0f);
  N = 0;
  std::fill(std::begin(pair_history), std::end(pair_history), PairHistory{});
  live_pair = 0;
}

void SelectPair(int pair) {
  if (pair == live_pair) return;
  PairHistory& saved = pair_history[live_pair];
  std::copy(std::begin(ringbufl), std::end(ringbufl), saved.left);
  std::copy(std::begin(ringbufr), std::end(ringbufr), saved.right);
  saved.position = N;
  const PairHistory& next = pair_history[pair];
  std::copy(std::begin(next.left), std::end(next.left), ringbufl);
  std::copy(std::begin(next.right), std::end(next.right), ringbufr);
  N = next.position;
  live_pair = pair;
}

}  // namespace fir
