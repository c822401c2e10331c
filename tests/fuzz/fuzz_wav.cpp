// Fuzz target: the WAV header walk, over a file and over a stream it can
// only read forward, and, for every header it accepts, the sample streaming
// (through the block decoders for a compressed file) and the biquad cascade
// into /dev/null, then the output header its size plan declares. The input starts with the
// cascade: a byte, the section count less 1 (mod 8), and 5 coefficients per
// section, each a little-endian int16 in 8192ths (-4 to 4), so that the
// encoders see real values, wrap, saturate and, from unstable sections,
// infinities and NaN. The first byte's top bit keeps the chunks beside
// the samples (--keep-metadata): the walks before and after the data keep
// them and the output header and the end of the output carry them. The WAV
// file follows.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/run_state.h"
#include "biquad/biquad.h"
#include "wav/kept_chunks.h"
#include "wav/output_header.h"
#include "wav/output_size.h"
#include "wav/stream.h"
#include "wav/stream_description.h"
#include "wav/wav_header.h"

namespace {

// The cascade at the input's start; the bytes it took, or 0 when the input
// is shorter.
size_t LoadCascade(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int sections = 1 + data[0] % biquad::kMaxSections;
  const size_t bytes = 1 + 2 * biquad::kCoefficientsPerSection * sections;
  if (size < bytes) return 0;
  float* const coefficients[] = {biquad::a0, biquad::a1, biquad::a2, biquad::b1, biquad::b2};
  const uint8_t* field = data + 1;
  for (int i = 0; i < sections; ++i) {
    for (float* c : coefficients) {
      c[i] = static_cast<float>(static_cast<int16_t>(field[0] | field[1] << 8)) / 8192.0f;
      field += 2;
    }
  }
  biquad::BiquadN = sections;
  biquad::LayOutCoefficients();
  return bytes;
}

void WalkAndStream(const uint8_t* data, size_t size, bool as_stream, bool keep) {
  std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (in == nullptr) return;
  WavHeader header;
  const uint64_t input_size = as_stream ? kUnknownSize : size;
  std::unique_ptr<KeptChunks> kept;
  if (keep) kept = std::make_unique<KeptChunks>(in, as_stream);
  if (ReadWavHeader(in, input_size, &header, kept.get()) == HeaderError::kNone) {
    ResetRunState();
    SetStreamDescription(header);
    biquad::ClearRegisters();
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    if (kept != nullptr && !as_stream) {
      kept->WalkAfterData(DataChunkEnd(header), input_size);
      fseeko(in, static_cast<off_t>(header.data_offset), SEEK_SET);
    }
    const OutputSize plan =
        PlanOutputSize(header, input_size, false, kept != nullptr ? kept->MostBytes() : 0);
    const std::unique_ptr<SampleSource> source = SamplesOf(in, header, plan.input_bytes);
    StreamSamples(*source, sink, plan.frames_to_read, biquad::FilterBatch, biquad::LivePairState);
    if (kept != nullptr && as_stream) {
      kept->WalkAfterData(DataChunkEnd(header), kUnknownSize,
                          header.data_offset + source->bytes_taken());
    }
    WriteOutputHeader(sink, plan.declared, plan.room_for_64_bits, kept.get());
    if (kept != nullptr) kept->WriteAfterData(sink);
  }
  std::fclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t cascade = LoadCascade(data, size);
  if (cascade == 0 || cascade == size) return 0;  // fmemopen needs a byte
  const bool keep = (data[0] & 0x80) != 0;
  WalkAndStream(data + cascade, size - cascade, false, keep);
  WalkAndStream(data + cascade, size - cascade, true, keep);
  return 0;
}
