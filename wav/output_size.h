// How much of the input is filtered and what the output's header declares,
// from the facts of the input's header: the one place that reads a data
// size a writer could not fill in, and sizes past 32 bits.
#pragma once

#include <cstdint>

#include "wav/wav_header.h"

struct OutputSize {
  // Frames to stream; kUnknownSize: to the end of the input.
  uint64_t frames_to_read = 0;
  // Input bytes the samples come from: at most the data size, or all that
  // follow where the samples run to the end (a stream's: kUnknownSize).
  uint64_t input_bytes = 0;
  // Sample bytes the header declares when it goes out; kUnknownSize where
  // the input's length is not known.
  uint64_t declared = 0;
  bool room_for_64_bits = false;  // the output may pass 4 GiB: keep room for a ds64 chunk
  // Whether the header is rewritten with the bytes written when they differ
  // from those declared: where the output can seek back.
  bool revise_header = false;
  // The data size is a placeholder and the samples run to the end of the input.
  bool runs_to_end = false;
  // A file that holds fewer sample bytes than its data chunk declares.
  bool ends_before_declared = false;
  // The bytes a file holds after a data chunk that declares 0, with nothing
  // said to follow: maybe samples a writer could not size. Not filtered.
  uint64_t unread_bytes = 0;
};

// `input_size` is the input's size, kUnknownSize for a stream that can only
// be read forward; `output_seekable` whether the output's header can be
// rewritten once the samples are out; `kept_chunk_bytes` the most the
// chunks the output carries beside its own may come to.
OutputSize PlanOutputSize(const WavHeader& header, uint64_t input_size, bool output_seekable,
                          uint64_t kept_chunk_bytes = 0);
