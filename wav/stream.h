// The sample streaming loop: every frame of the input's data chunk goes
// through the filter engine into the output, and the left channel of the
// first frames is captured for the plot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/engine_operations.h"
#include "wav/sample_source.h"

constexpr int kMaxChannelPairs = 4;

struct StreamResult {
  uint64_t frames = 0;         // frames filtered and written
  uint64_t bytes_read = 0;     // sample bytes read or decoded, a partial frame's included
  uint64_t bytes_written = 0;  // sample bytes written
  bool ended_early = false;    // the input ended before the frames asked for
  bool read_failed = false;    // a read of the input failed (not its end)
  int read_errno = 0;
  bool write_failed = false;  // the output did not take every byte
  int write_errno = 0;
  // Outputs the file's samples cannot hold: integers past the width's range
  // (wrapped around, or saturated at 32 bits), and infinities and NaN. The
  // first of each, as a frame index.
  uint64_t wrapped = 0, first_wrapped = 0;
  uint64_t not_finite = 0, first_not_finite = 0;
};

// Streams `frames` frames (kUnknownSize: to the end of the input) from
// `in`, which stands at the first sample byte, into `out`, behind its
// header, a batch of frames at a time.
// Channels go to the engine in pairs; a mono stream's right input, and the
// partner of the last channel of any odd count, is 0 throughout. The
// engine's state is the first pair's; the other pairs start at rest (all
// zero). `pair_state` may be null for an engine without state.
StreamResult StreamSamples(SampleSource& in, std::FILE* out, uint64_t frames,
                           BatchFilterFn filter_block, PairStateFn pair_state = nullptr);
// The same from a file's samples as they stand.
inline StreamResult StreamSamples(std::FILE* in, std::FILE* out, uint64_t frames,
                                  BatchFilterFn filter_block, PairStateFn pair_state = nullptr) {
  SampleSource source(in);
  return StreamSamples(source, out, frames, filter_block, pair_state);
}
