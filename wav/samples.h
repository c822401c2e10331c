// Decoding of PCM samples into the floats the filters work on, and encoding
// of filter output back into samples: truncation toward zero and wrap-around
// to the sample width, never clipping.
#pragma once

#include <cmath>
#include <cstdint>

#include "wav/fields.h"

// 16-bit PCM: little-endian two's complement, -32768..32767.
inline float DecodeSample16(const uint8_t* bytes) {
  return static_cast<float>(static_cast<int16_t>(LoadLe16(bytes)));
}

// 8-bit PCM: unsigned with 128 as zero, -128..127.
inline float DecodeSample8(const uint8_t* bytes) { return static_cast<float>(bytes[0] - 128); }

// Truncation toward zero, saturating at the 32-bit range; NaN gives 0.
inline int32_t TruncateToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The low 16 bits of the truncated value: what goes into the output file.
inline int16_t EncodeSample(float value) {
  return static_cast<int16_t>(static_cast<uint16_t>(TruncateToInt32(value)));
}

inline void EncodeSample16(float value, uint8_t* bytes) { StoreLe16(EncodeSample(value), bytes); }
inline void EncodeSample8(float value, uint8_t* bytes) { bytes[0] = PcmByte(EncodeSample(value)); }
