// The sample streaming loop: every frame of the input's data chunk goes
// through the filter engine into the output, and the left channel of the
// first frames is captured for the plot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "wav/sample_source.h"

// A filter engine's block operation: filters `frames` left/right input pairs
// in stream order, as that many calls of its per-frame filter would. Without
// a right channel (a mono stream, the last of an odd count) `in_right` and
// `out_right` are null: its input would be silence and its output unused,
// so the engine may leave that work out.
using BlockFilterFn = void (*)(const float* in_left, const float* in_right, float* out_left,
                               float* out_right, int frames);

// Where an engine keeps the state a channel pair carries from one block to
// the next: `bytes` bytes at `left` and at `right`. Each pair of a file with
// more than two channels (channels 2 * pair and 2 * pair + 1) is filtered
// with state of its own: the stream keeps the others' while one is live.
struct PairState {
  void* left;
  void* right;
  size_t bytes;  // at most kMaxPairStateBytes
};
using PairStateFn = PairState (*)();
constexpr int kMaxChannelPairs = 4;
constexpr size_t kMaxPairStateBytes = 1600;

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
// header, a block of frames at a time.
// Channels go to the engine in pairs; a mono stream's right input, and the
// partner of the last channel of any odd count, is 0 throughout. The
// engine's state is the first pair's; the other pairs start at rest (all
// zero). `pair_state` may be null for an engine without state.
StreamResult StreamSamples(SampleSource& in, std::FILE* out, uint64_t frames,
                           BlockFilterFn filter_block, PairStateFn pair_state = nullptr);
// The same from a file's samples as they stand.
inline StreamResult StreamSamples(std::FILE* in, std::FILE* out, uint64_t frames,
                                  BlockFilterFn filter_block, PairStateFn pair_state = nullptr) {
  SampleSource source(in);
  return StreamSamples(source, out, frames, filter_block, pair_state);
}
