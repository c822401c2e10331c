#include "fir/fir.h"

#include <algorithm>
#include <iterator>
#include <cstdio>

#include "app/number_lines.h"

namespace fir {

float hh[kMaxTaps];
int TapN;
float ringbufl[kMaxTaps];
float ringbufr[kMaxTaps];
int N;

namespace {

// The newest input sits at N, older ones below it and then, wrapping, from
// TapN - 1 down to N + 1.
float Convolve(const float* history) {
  float sum = 0.0f;
  int k = 0;
  for (int p = N; p >= 0; --p) sum += history[p] * hh[k++];
  for (int p = TapN - 1; p > N; --p) sum += history[p] * hh[k++];
  return sum;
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

void ClearHistory() {
  std::fill(std::begin(ringbufl), std::end(ringbufl), 0.0f);
  std::fill(std::begin(ringbufr), std::end(ringbufr), 0.0f);
  N = 0;
}

}  // namespace fir
