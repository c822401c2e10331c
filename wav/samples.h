// Decoding of stored samples into the floats the filters work on, and
// encoding of filter output back into samples. Integer outputs are truncated
// toward zero and wrap around to the sample width, never clipped.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/truncation.h"
#include "wav/fields.h"

// The low 16 bits of the truncated value: what a 16-bit file receives.
inline int16_t TruncateToLow16(float value) {
  return static_cast<int16_t>(static_cast<uint16_t>(TruncateToInt32(value)));
}

// 8-bit PCM.
inline float DecodeSample8(const uint8_t* bytes) { return static_cast<float>(bytes[0] - 128); }
inline void EncodeSample8(float value, uint8_t* bytes) {
  bytes[0] = PcmByte(TruncateToLow16(value));
}

// 16-bit PCM: -32768..32767.
inline float DecodeSample16(const uint8_t* bytes) {
  return static_cast<float>(static_cast<int16_t>(LoadLe16(bytes)));
}
inline void EncodeSample16(float value, uint8_t* bytes) {
  StoreLe16(static_cast<uint16_t>(TruncateToLow16(value)), bytes);
}

// 24-bit PCM: the signed 24-bit value, exact in single precision.
inline float DecodeSample24(const uint8_t* bytes) {
  const uint32_t pattern =
      uint32_t{bytes[0]} << 8 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 24;
  return static_cast<float>(static_cast<int32_t>(pattern) >> 8);  // shifts in the sign
}
inline void EncodeSample24(float value, uint8_t* bytes) {
  const uint32_t pattern = static_cast<uint32_t>(TruncateToInt32(value));  // low 24 bits kept
  bytes[0] = static_cast<uint8_t>(pattern);
  bytes[1] = static_cast<uint8_t>(pattern >> 8);
  bytes[2] = static_cast<uint8_t>(pattern >> 16);
}

// 32-bit PCM: rounded to the nearest float; the output saturates.
inline float DecodeSample32(const uint8_t* bytes) {
  return static_cast<float>(static_cast<int32_t>(LoadLe32(bytes)));
}
inline void EncodeSample32(float value, uint8_t* bytes) {
  StoreLe32(static_cast<uint32_t>(TruncateToInt32(value)), bytes);
}

// Every NaN output is written as this one quiet NaN: which NaN an operation
// on NaNs gives depends on the order in which the compiler put its operands,
// so the payloads would differ between builds.
constexpr uint32_t kQuietNan32 = 0x7FC00000;
constexpr uint64_t kQuietNan64 = 0x7FF8000000000000;

// 32-bit float: the value itself, bit for bit, but NaN (see above).
inline float DecodeFloat32(const uint8_t* bytes) {
  const uint32_t pattern = LoadLe32(bytes);
  float value;
  std::memcpy(&value, &pattern, sizeof value);
  return value;
}
inline void EncodeFloat32(float value, uint8_t* bytes) {
  uint32_t pattern;
  std::memcpy(&pattern, &value, sizeof pattern);
  StoreLe32(std::isnan(value) ? kQuietNan32 : pattern, bytes);
}

// 64-bit float: rounded to the nearest float; the output widened exactly,
// but NaN.
inline float DecodeFloat64(const uint8_t* bytes) {
  const uint64_t pattern = uint64_t{LoadLe32(bytes)} | uint64_t{LoadLe32(bytes + 4)} << 32;
  double value;
  std::memcpy(&value, &pattern, sizeof value);
  return static_cast<float>(value);
}
inline void EncodeFloat64(float value, uint8_t* bytes) {
  const double wide = value;
  uint64_t pattern;
  std::memcpy(&pattern, &wide, sizeof pattern);
  if (std::isnan(value)) pattern = kQuietNan64;
  StoreLe32(static_cast<uint32_t>(pattern), bytes);
  StoreLe32(static_cast<uint32_t>(pattern >> 32), bytes + 4);
}

// G.711 companding on the 16-bit scale: u-law decodes to at most +-32124,
// A-law to +-32256. Encoding takes the 16-bit value a 16-bit file would
// receive; every code decodes and encodes back to itself, but for u-law's
// negative zero (0x7F), which comes back as 0xFF.
int16_t MulawToLinear(uint8_t code);
uint8_t LinearToMulaw(int16_t value);
int16_t AlawToLinear(uint8_t code);
uint8_t LinearToAlaw(int16_t value);

inline float DecodeMulaw(const uint8_t* bytes) { return MulawToLinear(bytes[0]); }
inline void EncodeMulaw(float value, uint8_t* bytes) {
  bytes[0] = LinearToMulaw(TruncateToLow16(value));
}
inline float DecodeAlaw(const uint8_t* bytes) { return AlawToLinear(bytes[0]); }
inline void EncodeAlaw(float value, uint8_t* bytes) {
  bytes[0] = LinearToAlaw(TruncateToLow16(value));
}
