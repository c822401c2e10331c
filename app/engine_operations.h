// The operations by which the stream reaches a filter engine (see
// app/engine.h), and the engines implement.
#pragma once

#include <cstddef>

// A filter engine's batch operation: filters `frames` left/right input pairs
// in stream order, as that many calls of its per-frame filter would. Without
// a right channel (a mono stream, the last of an odd count) `in_right` and
// `out_right` are null: its input would be silence and its output unused,
// so the engine may leave that work out.
using BatchFilterFn = void (*)(const float* in_left, const float* in_right, float* out_left,
                               float* out_right, int frames);

// Where an engine keeps the state a channel pair carries from one batch to
// the next: `bytes` bytes at `left` and at `right`. Each pair of a file with
// more than two channels (channels 2 * pair and 2 * pair + 1) is filtered
// with state of its own: the stream keeps the others' while one is live.
struct PairState {
  void* left;
  void* right;
  size_t bytes;  // at most kMaxPairStateBytes
};
using PairStateFn = PairState (*)();
constexpr size_t kMaxPairStateBytes = 1600;
