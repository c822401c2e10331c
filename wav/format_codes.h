// WAV format codes and the names messages give them: the one table of them.
#pragma once

#include <cstdint>
#include <iterator>

constexpr uint16_t kFormatPcm = 0x0001;
constexpr uint16_t kFormatMsAdpcm = 0x0002;
constexpr uint16_t kFormatFloat = 0x0003;
constexpr uint16_t kFormatAlaw = 0x0006;
constexpr uint16_t kFormatMulaw = 0x0007;
constexpr uint16_t kFormatImaAdpcm = 0x0011;
constexpr uint16_t kFormatGsm610 = 0x0031;
// Not an encoding: the sub-format in the extension holds the code.
constexpr uint16_t kFormatExtensible = 0xFFFE;

struct FormatCodeName {
  uint16_t code;
  const char* name;  // in messages: "has 3-bit IMA ADPCM samples"
};

// clang-format off
inline constexpr FormatCodeName kFormatCodeNames[] = {
  // The codes that are filtered or decoded.
  {kFormatPcm,      "PCM"},
  {kFormatFloat,    "float"},
  {kFormatAlaw,     "A-law"},
  {kFormatMulaw,    "u-law"},
  {kFormatImaAdpcm, "IMA ADPCM"},
  {kFormatMsAdpcm,  "Microsoft ADPCM"},
  {kFormatGsm610,   "GSM 6.10"},
  // The compressed encodings users meet most, refused by name.
  {0x0040, "G.721 ADPCM"},
  {0x0014, "G.723 ADPCM"},
  {0x0045, "G.726 ADPCM"},
  {0x0050, "MPEG audio"},
  {0x0055, "MPEG Layer 3 (MP3)"},
  {0x0022, "TrueSpeech"},
  {0x00FF, "AAC"},
  {0x0161, "Windows Media Audio"},
  {0xF1AC, "FLAC"},
};
// clang-format on

// The name of a format code, null for a code of no row.
constexpr const char* FormatName(uint16_t code) {
  for (const FormatCodeName& row : kFormatCodeNames) {
    if (row.code == code) return row.name;
  }
  return nullptr;
}

constexpr bool FormatCodesHaveOneNameEach() {
  for (size_t i = 0; i < std::size(kFormatCodeNames); ++i) {
    for (size_t j = i + 1; j < std::size(kFormatCodeNames); ++j) {
      if (kFormatCodeNames[i].code == kFormatCodeNames[j].code) return false;
    }
  }
  return true;
}
static_assert(FormatCodesHaveOneNameEach(), "two rows name the same format code");
