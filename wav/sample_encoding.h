// The sample encodings a data chunk can hold. What each one is, from its
// format code to its plot scale, is its row in wav/encodings.h.
#pragma once

// How the samples of a data chunk are stored. The values run from 0 without
// gaps; kCount, the number of encodings, stays last.
enum class SampleEncoding {
  kPcm8,   // unsigned, 128 as zero
  kPcm16,  // signed, little-endian, as are all wider ones
  kPcm24,
  kPcm32,
  kFloat32,  // IEEE 754, little-endian
  kFloat64,
  kMulaw,  // G.711 u-law, one byte
  kAlaw,   // G.711 A-law, one byte
  kCount,  // not an encoding
};
