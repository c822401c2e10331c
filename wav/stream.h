// The sample streaming loop: every frame of the input's data chunk goes
// through the filter engine into the output, and the left channel of the
// first frames is captured for the plot.
#pragma once

#include <cstdint>
#include <cstdio>

// A filter engine's block operation: filters `frames` left/right input pairs
// in stream order, as that many calls of its per-frame filter would.
using BlockFilterFn = void (*)(const float* in_left, const float* in_right, float* out_left,
                               float* out_right, int frames);

struct StreamResult {
  uint64_t frames = 0;         // frames filtered and written
  uint64_t bytes_written = 0;  // sample bytes written
  bool ended_early = false;    // the input ended before wavesize frames
  bool write_failed = false;   // the output did not take every byte
  int write_errno = 0;
};

// Streams `wavesize` frames (run state) from `in`, which stands at the first
// sample byte, into `out`, behind its header, a block of frames at a time.
// A mono stream's right input is 0 throughout.
StreamResult StreamSamples(std::FILE* in, std::FILE* out, BlockFilterFn filter_block);
