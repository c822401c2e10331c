/*
 * Turns an accepted WavHeader into byte and frame counts and into the run state's globals.
 * Block-coded input is measured by what it decodes to, other input by its raw data bytes, and both
 * are divided by the same frame size. The header walk must have succeeded first, since a zero
 * channel count would make that divisor zero.
 */
#include "wav/stream_description.h"

#include "app/run_state.h"
#include "app/truncation.h"
#include "wav/encodings.h"
#include "wav/output_header.h"

namespace {

uint64_t DecodedBytes(const WavHeader& header, uint64_t input_bytes) {
  const uint64_t frames = DecodedFrames(header.block_format, input_bytes);
  const uint64_t frame_bytes = FrameBytes(header);
  // Dividing first detects overflow without causing it: with 4-byte frames, any count above 2^62 -
  // 1 saturates.
  return frames > UINT64_MAX / frame_bytes ? UINT64_MAX : frames * frame_bytes;
}

}  // namespace

uint64_t FrameBytes(const WavHeader& header) {
  return uint64_t{header.channels} * FactsOf(header.encoding).sample_bytes;
}

uint64_t StreamBytes(const WavHeader& header) {
  return header.block_coded ? DecodedBytes(header, header.data_size) : header.data_size;
}

// Division drops a trailing partial frame: 10 bytes of 4-byte frames count as 2.
uint64_t StreamFrames(const WavHeader& header) { return StreamBytes(header) / FrameBytes(header); }

uint64_t OutputBytesOf(const WavHeader& header, uint64_t input_bytes) {
  if (header.block_coded) return DecodedBytes(header, input_bytes);
  if (PlainOutputHeader(header)) return input_bytes;
  // Trims to whole frames: 10 bytes of 4-byte frames give 8.
  return input_bytes - input_bytes % FrameBytes(header);
}

void SetStreamDescription(const WavHeader& header) {
  sample_encoding = header.encoding;
  extensible_format = header.extensible;
  channel_mask = header.channel_mask;
  byte_order = header.byte_order;
  mono1_stereo2 = static_cast<int16_t>(header.channels);
  // Fits, because the walk refuses rates above INT32_MAX.
  samplingfreq = static_cast<int32_t>(header.sample_rate);
  Fsamp = static_cast<float>(samplingfreq);
  bytes_per_sec = static_cast<int32_t>(header.byte_rate);
  chbytes_per_sample = static_cast<int16_t>(header.block_align);
  bitlength = static_cast<int16_t>(header.bits_per_sample);
  plot_full_scale = FactsOf(sample_encoding).plot_full_scale;
  amplitude_labels = FactsOf(sample_encoding).labels;
  yrng = TruncateToInt32(plot_full_scale);  // saturating, for a scale past 32 bits
  bytes_per_sample = static_cast<int16_t>(FactsOf(sample_encoding).sample_bytes);
  // Must follow the plain assignments, whose values from the header describe the compressed
  // blocks, and needs samplingfreq already set.
  if (header.block_coded) {
    // The stream as it decodes, 16-bit PCM.
    bitlength = 16;
    chbytes_per_sample = static_cast<int16_t>(FrameBytes(header));
    // The 32-bit pattern of the byte rate, which the walk checked fits 32 bits.
    bytes_per_sec = static_cast<int32_t>(static_cast<uint32_t>(samplingfreq) *
                                         static_cast<uint32_t>(chbytes_per_sample));
  }
  totalbytes = StreamBytes(header);
  wavesize = StreamFrames(header);
  // Uses wavesize and Fsamp from above; the walk's refusal of a zero rate keeps the divisor
  // nonzero.
  timelength = static_cast<float>(wavesize) / Fsamp;
}
