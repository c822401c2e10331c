// The stream the input's header describes, and the run state's description
// of it.
#pragma once

#include <cstdint>

#include "wav/wav_header.h"

// Fills the stream description of the run state from the header.
void SetStreamDescription(const WavHeader& header);

// Bytes of one frame of the stream: from the channels and the sample width
// (a compressed input's: of the 16-bit samples it decodes to), not from the
// block align field; the header walk refuses every layout where it is 0.
uint64_t FrameBytes(const WavHeader& header);

// The stream's bytes, as the run state's totalbytes counts them: the data
// size, or the bytes a compressed input's data decodes to (at most 2^64 - 1:
// a hostile size saturates rather than wrapping to a small one).
uint64_t StreamBytes(const WavHeader& header);

// The whole frames of the stream (the run state's wavesize).
uint64_t StreamFrames(const WavHeader& header);

// The sample bytes the output gets from `input_bytes` bytes of the data
// chunk: the plain header's as they are, any other's whole frames, a
// compressed input's decoded (saturating as StreamBytes does).
uint64_t OutputBytesOf(const WavHeader& header, uint64_t input_bytes);
