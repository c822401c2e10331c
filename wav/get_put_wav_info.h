// One run's WAV work: read the input header, print the stream, filter every
// frame into "out.wav" and capture the first frames for the plot.
#pragma once

#include "wav/stream.h"

enum class WavResult {
  kWritten,        // "out.wav" is complete
  kInputUnusable,  // the input cannot be opened, read or filtered; out.wav not replaced
  kOutputFailed,   // "out.wav" cannot be written; the previous one is untouched
};

// Reports every failure and warning on stderr itself.
WavResult GetPutWavInfo(const char* path, BatchFilterFn filter_block, PairStateFn pair_state);
