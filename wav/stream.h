// The sample streaming loop: every frame of the input's data chunk goes
// through the filter engine into the output, and the left channel of the
// first frames is captured for the plot.
#pragma once

#include <cstdint>
#include <cstdio>

// The per-frame operation of a filter engine: stores the left and right
// outputs for one left/right input pair and advances the engine one frame.
using FilterFn = void (*)(float* out_left, float* out_right, float in_left, float in_right);

struct StreamResult {
  uint64_t frames = 0;        // frames filtered and written
  uint64_t bytes_written = 0; // sample bytes written
  bool ended_early = false;   // the input ended before wavesize frames
  bool write_failed = false;  // the output did not take every byte
  int write_errno = 0;
};

// Streams `wavesize` frames (run state) from `in`, which stands at the first
// sample byte, into `out`, behind its header. Reads and writes whole blocks;
// calls `filter` once per frame, in file order.
StreamResult StreamSamples(std::FILE* in, std::FILE* out, FilterFn filter);
