// What a block codec's format chunk says, parsed: the facts every block
// codec's functions share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The values run from 0 without gaps; kCount stays last.
enum class BlockCodec { kImaAdpcm, kMsAdpcm, kGsm610, kCount };

// The most channels a block codec row may take: the decoders keep a state
// for each.
constexpr int kMaxBlockChannels = 8;

// A Microsoft ADPCM block header picks its coefficient pair with one byte,
// so no more than 256 pairs can be used; sox refuses tables of fewer than 7
// or more than 256.
constexpr int kMaxMsCoefficients = 256;
constexpr int kRefusalSize = 160;

struct BlockFormat {
  BlockCodec codec = BlockCodec::kImaAdpcm;
  int channels = 0;
  uint32_t block_align = 0;       // bytes per whole block
  uint32_t frames_per_block = 0;  // frames a whole block decodes to; 0 when refused
  // Microsoft ADPCM: the table from the format chunk, pairs {c1, c2} of the
  // prediction (s1 c1 + s2 c2) >> 8.
  int coefficient_count = 0;
  int16_t coefficients[kMaxMsCoefficients][2] = {};
  // The text ParseBlockFormat returns when it refuses, when that holds a
  // value from the file.
  char refusal[kRefusalSize] = {};
};

// The format chunk: 16 common fields, the extension's size, the extension.
constexpr size_t kCommonFieldBytes = 16;
constexpr size_t kExtensionStart = 18;

// Writes a refusal into format->refusal and returns it.
template <typename... Values>
const char* Refuse(BlockFormat* format, const char* text, Values... values) {
  std::snprintf(format->refusal, sizeof format->refusal, text, values...);
  return format->refusal;
}

inline int16_t Clamp16(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}
