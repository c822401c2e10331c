// The sample encodings a data chunk can hold.
#pragma once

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

// Bytes one stored sample takes.
inline int SampleBytesOf(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::kPcm8:
    case SampleEncoding::kMulaw:
    case SampleEncoding::kAlaw:
      return 1;
    case SampleEncoding::kPcm16:
      return 2;
    case SampleEncoding::kPcm24:
      return 3;
    case SampleEncoding::kPcm32:
    case SampleEncoding::kFloat32:
      return 4;
    case SampleEncoding::kFloat64:
      return 8;
  }
  return 1;
}
