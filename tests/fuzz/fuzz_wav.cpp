// Fuzz target: the WAV header walk, over a file and over a stream it can
// only read forward, and, for every header it accepts, the sample streaming
// through the biquad cascade into /dev/null.
#include <cstdint>
#include <cstdio>

#include "app/run_state.h"
#include "biquad/biquad.h"
#include "wav/stream.h"
#include "wav/wav_header.h"

namespace {

void WalkAndStream(const uint8_t* data, size_t size, bool as_stream) {
  std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (in == nullptr) return;
  WavHeader header;
  if (ReadWavHeader(in, as_stream ? kUnknownSize : size, &header) == HeaderError::kNone) {
    ResetRunState();
    SetStreamDescription(header);
    biquad::BiquadN = 2;
    biquad::a0[0] = 0.5f;
    biquad::b1[1] = -0.9f;
    biquad::LayOutCoefficients();
    biquad::ClearRegisters();
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    StreamSamples(in, sink, biquad::FilterBlock, biquad::SelectPair);
    WriteOutputHeader(sink, header.data_size);
  }
  std::fclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WalkAndStream(data, size, false);
  WalkAndStream(data, size, true);
  return 0;
}
