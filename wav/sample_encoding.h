// The sample encodings a data chunk can hold, and what the rest of the
// program needs to know of each, in one table.
#pragma once

#include <cstdint>
#include <limits>

// How the samples of a data chunk are stored.
enum class SampleEncoding {
  kPcm8,   // unsigned, 128 as zero
  kPcm16,  // signed, little-endian, as are all wider ones
  kPcm24,
  kPcm32,
  kFloat32,  // IEEE 754, little-endian
  kFloat64,
  kMulaw,  // G.711 u-law, one byte
  kAlaw,   // G.711 A-law, one byte
};

struct EncodingFacts {
  int sample_bytes;      // bytes one stored sample takes
  uint16_t format_code;  // the WAV format code: 1 PCM, 3 float, 6 A-law, 7 u-law
  bool is_float;
  // The integer width the filter's outputs are kept to (G.711 goes through
  // 16 bits), 0 for float; outputs v with above <= v or v <= below do not
  // fit it (truncation toward zero keeps -32768.9 within 16 bits, not -32769).
  int range_bits;
  float above, below;
  // The sample value at the plot's top edge: 16-bit's 10000 of 32768 and the
  // same fraction of every wider scale, 8-bit's 100; 0 for float, whose
  // scale the plot holds.
  int32_t plot_full_scale;
};

inline const EncodingFacts& FactsOf(SampleEncoding encoding) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // -2147483904 is the float below -2^31: 32-bit outputs saturate below it.
  static const EncodingFacts kFacts[] = {
      {1, 1, false, 8, 128.0f, -129.0f, 100},                           // kPcm8
      {2, 1, false, 16, 32768.0f, -32769.0f, 10000},                    // kPcm16
      {3, 1, false, 24, 8388608.0f, -8388609.0f, 10000 * 256},          // kPcm24
      {4, 1, false, 32, 2147483648.0f, -2147483904.0f, 10000 * 65536},  // kPcm32
      {4, 3, true, 0, kInf, -kInf, 0},                                  // kFloat32
      {8, 3, true, 0, kInf, -kInf, 0},                                  // kFloat64
      {1, 7, false, 16, 32768.0f, -32769.0f, 10000},                    // kMulaw
      {1, 6, false, 16, 32768.0f, -32769.0f, 10000},                    // kAlaw
  };
  return kFacts[static_cast<int>(encoding)];
}
