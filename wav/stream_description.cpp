#include "wav/stream_description.h"

#include "app/run_state.h"
#include "wav/encodings.h"

void SetStreamDescription(const WavHeader& header) {
  sample_encoding = header.encoding;
  extensible_format = header.extensible;
  channel_mask = header.channel_mask;
  mono1_stereo2 = static_cast<int16_t>(header.channels);
  samplingfreq = static_cast<int32_t>(header.sample_rate);
  Fsamp = static_cast<float>(samplingfreq);
  bytes_per_sec = static_cast<int32_t>(header.byte_rate);
  chbytes_per_sample = static_cast<int16_t>(header.block_align);
  bitlength = static_cast<int16_t>(header.bits_per_sample);
  // The plot's scale as a whole number: float's, below 1, truncates to 0.
  yrng = static_cast<int32_t>(FactsOf(sample_encoding).plot_full_scale);
  totalbytes = header.data_size;
  bytes_per_sample = static_cast<int16_t>(FactsOf(sample_encoding).sample_bytes);
  if (header.block_coded) {
    // The stream as it decodes, 16-bit PCM.
    bitlength = 16;
    chbytes_per_sample = static_cast<int16_t>(header.channels * bytes_per_sample);
    // The 32-bit pattern of the byte rate, which the walk checked fits 32 bits.
    bytes_per_sec = static_cast<int32_t>(static_cast<uint32_t>(samplingfreq) *
                                         static_cast<uint32_t>(chbytes_per_sample));
    // At most 2^64 - 1: a hostile size saturates rather than wrapping to a small one.
    const uint64_t frames = DecodedFrames(header.block_format, header.data_size);
    totalbytes = frames > UINT64_MAX / uint64_t(chbytes_per_sample)
                     ? UINT64_MAX
                     : frames * uint64_t(chbytes_per_sample);
  }
  // The frame size comes from the channels and the sample width, not from
  // the block align field; the header walk refuses every layout where it is 0.
  wavesize = totalbytes / static_cast<uint64_t>(mono1_stereo2 * bytes_per_sample);
  timelength = static_cast<float>(wavesize) / Fsamp;
}
