// One row per sample encoding: everything the header walk, the stream, the
// messages and the plot know of it. A row is found by its encoding, not by
// its place in the table; the checks below the table hold that every
// encoding has exactly one row.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>

#include "app/plot_scale.h"
#include "wav/enum_rows.h"
#include "wav/format_codes.h"
#include "wav/sample_encoding.h"
#include "wav/samples.h"

constexpr int kEncodingCount = kEnumeratorCount<SampleEncoding>;

struct EncodingFacts {
  SampleEncoding encoding;  // the key
  // The header that declares it: its format code and the bits per sample it
  // is taken for (a width that is not a whole number of bytes sits in the
  // next whole byte, and is filtered at that width).
  uint16_t format_code;
  int min_bits, max_bits;
  int sample_bytes;  // bytes one stored sample takes
  bool is_float;
  float (*decode)(const uint8_t* bytes);
  void (*encode)(float value, uint8_t* bytes);
  // The integer width the filter's outputs are kept to (G.711 goes through
  // 16 bits), 0 for float; outputs v with above <= v or v <= below do not
  // fit it (truncation toward zero keeps -32768.9 within 16 bits, not -32769).
  // Such outputs wrap around, or saturate.
  int range_bits;
  float above, below;
  bool saturates;
  // The sample value at the plot's top edge: 16-bit's 10000 of 32768 and the
  // same fraction of every wider scale and of float's 1, 8-bit's 100.
  float plot_full_scale;
  AmplitudeLabels labels;
  // Whether a mono or stereo file keeps the plain 44-byte PCM header.
  bool plain_header;
  // The names in messages: the family a format code stands for ("has 12-bit
  // G.711 samples") and the encoding's own name within it, its format code's.
  const char* family;
  const char* name;
};

namespace encoding_rows {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kFloatFullScale = 10000.0f / 32768;
using L = AmplitudeLabels;
using E = SampleEncoding;
constexpr const char* kPcmName = FormatName(kFormatPcm);
constexpr const char* kFloatName = FormatName(kFormatFloat);
constexpr const char* kMulawName = FormatName(kFormatMulaw);
constexpr const char* kAlawName = FormatName(kFormatAlaw);

// clang-format off
inline constexpr EncodingFacts kRows[] = {
  // {encoding, format code, min and max bits, bytes, is float, decode, encode,
  //  range bits, above, below, saturates, plot full scale, labels,
  //  plain header, family, name}
  {E::kPcm8,    kFormatPcm,    1,  8, 1, false, DecodeSample8,  EncodeSample8,
                8,  128.0f,        -129.0f,        false, 100.0f,           L::kColumns,
                true,  "PCM", kPcmName},
  {E::kPcm16,   kFormatPcm,    9, 16, 2, false, DecodeSample16, EncodeSample16,
                16, 32768.0f,      -32769.0f,      false, 10000.0f,         L::kColumns,
                true,  "PCM", kPcmName},
  {E::kPcm24,   kFormatPcm,   17, 24, 3, false, DecodeSample24, EncodeSample24,
                24, 8388608.0f,    -8388609.0f,    false, 10000.0f * 256,   L::kMillions,
                false, "PCM", kPcmName},
  // -2147483904 is the float below -2^31: 32-bit outputs saturate below it.
  {E::kPcm32,   kFormatPcm,   25, 32, 4, false, DecodeSample32, EncodeSample32,
                32, 2147483648.0f, -2147483904.0f, true,  10000.0f * 65536, L::kMillions,
                false, "PCM", kPcmName},
  {E::kFloat32, kFormatFloat, 32, 32, 4, true,  DecodeFloat32,  EncodeFloat32,
                0,  kInf,          -kInf,          false, kFloatFullScale,  L::kFraction,
                false, "float", kFloatName},
  {E::kFloat64, kFormatFloat, 64, 64, 8, true,  DecodeFloat64,  EncodeFloat64,
                0,  kInf,          -kInf,          false, kFloatFullScale,  L::kFraction,
                false, "float", kFloatName},
  {E::kMulaw,   kFormatMulaw,  8,  8, 1, false, DecodeMulaw,    EncodeMulaw,
                16, 32768.0f,      -32769.0f,      false, 10000.0f,         L::kColumns,
                false, "G.711", kMulawName},
  {E::kAlaw,    kFormatAlaw,   8,  8, 1, false, DecodeAlaw,     EncodeAlaw,
                16, 32768.0f,      -32769.0f,      false, 10000.0f,         L::kColumns,
                false, "G.711", kAlawName},
};
// clang-format on

constexpr int kRowCount = static_cast<int>(std::size(kRows));

static_assert(EveryEnumeratorHasExactlyOneRow(kRows, &EncodingFacts::encoding),
              "every SampleEncoding needs exactly one row in kRows");

// A header's format code and bits per sample name at most one row, and a
// row's widths fit its bytes.
constexpr bool EveryHeaderHasAtMostOneRow() {
  for (int i = 0; i < kRowCount; ++i) {
    const EncodingFacts& a = kRows[i];
    if (a.min_bits < 1 || a.min_bits > a.max_bits || a.max_bits > 8 * a.sample_bytes) return false;
    for (int j = i + 1; j < kRowCount; ++j) {
      const EncodingFacts& b = kRows[j];
      if (a.format_code == b.format_code && a.min_bits <= b.max_bits && b.min_bits <= a.max_bits) {
        return false;
      }
    }
  }
  return true;
}
static_assert(EveryHeaderHasAtMostOneRow(),
              "two rows claim the same format code and width, or a row's widths exceed its bytes");

inline constexpr RowIndex<SampleEncoding> kRowIndex = IndexRows(kRows, &EncodingFacts::encoding);

}  // namespace encoding_rows

inline constexpr const EncodingFacts& FactsOf(SampleEncoding encoding) {
  return encoding_rows::kRows[encoding_rows::kRowIndex.of[static_cast<int>(encoding)]];
}

// Every row, for the places that look one up by what a header declares.
inline constexpr const EncodingFacts (&kEncodingRows)[encoding_rows::kRowCount] =
    encoding_rows::kRows;
