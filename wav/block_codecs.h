// Decoders of the compressed WAV encodings stored in blocks: IMA ADPCM,
// Microsoft ADPCM and GSM 6.10. Each block decodes to signed 16-bit samples,
// interleaved by frame. Samples and frame counts are those sox 14.4.2 gives;
// libsndfile 1.2 gives the same for every format both accept, except in the
// corners noted at the decoders (block_codecs.cpp). A format chunk either of
// them refuses is refused here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

// The values run from 0 without gaps; kCount stays last.
enum class BlockCodec { kImaAdpcm, kMsAdpcm, kGsm610, kCount };

constexpr int kBlockCodecCount = static_cast<int>(BlockCodec::kCount);

// WAV format codes.
constexpr uint16_t kFormatMsAdpcm = 0x0002;
constexpr uint16_t kFormatImaAdpcm = 0x0011;
constexpr uint16_t kFormatGsm610 = 0x0031;

// What the header walk needs to know of a block codec before parsing.
struct BlockCodecRow {
  BlockCodec codec;  // the key
  uint16_t format_code;
  const char* name;  // in messages: "has 3-bit IMA ADPCM samples"
  // The bits per sample the format chunk must declare: 4 for ADPCM, 0 for
  // GSM 6.10 (sox refuses any other value there).
  int bits_per_sample;
  int max_channels;
  // The extension bytes (after the 16 common fields and the size field)
  // that must be there at least: samples per block, and for Microsoft
  // ADPCM the coefficient count (its pairs come on top).
  int min_extension;
};

namespace block_codec_rows {

// clang-format off
inline constexpr BlockCodecRow kRows[] = {
  // {codec, format code, name, bits per sample, max channels, min extension}
  {BlockCodec::kImaAdpcm, kFormatImaAdpcm, "IMA ADPCM",       4, 2, 2},
  {BlockCodec::kMsAdpcm,  kFormatMsAdpcm,  "Microsoft ADPCM", 4, 2, 4},
  {BlockCodec::kGsm610,   kFormatGsm610,   "GSM 6.10",        0, 1, 2},
};
// clang-format on

constexpr int kRowCount = static_cast<int>(std::size(kRows));

constexpr bool EveryCodecHasExactlyOneRow() {
  if (kRowCount != kBlockCodecCount) return false;
  int rows_of[kBlockCodecCount] = {};
  for (const BlockCodecRow& row : kRows) {
    const int c = static_cast<int>(row.codec);
    if (c < 0 || c >= kBlockCodecCount || rows_of[c]++ != 0) return false;
  }
  return true;
}
static_assert(EveryCodecHasExactlyOneRow(), "every BlockCodec needs exactly one row in kRows");

constexpr bool FormatCodesDiffer() {
  for (int i = 0; i < kRowCount; ++i) {
    for (int j = i + 1; j < kRowCount; ++j) {
      if (kRows[i].format_code == kRows[j].format_code) return false;
    }
  }
  return true;
}
static_assert(FormatCodesDiffer(), "two block codec rows claim the same format code");

// The messages and the Microsoft ADPCM block sizes know mono and stereo alone.
constexpr bool ChannelsAreMonoOrStereo() {
  for (const BlockCodecRow& row : kRows) {
    if (row.max_channels < 1 || row.max_channels > 2) return false;
  }
  return true;
}
static_assert(ChannelsAreMonoOrStereo(), "a block codec row takes more than two channels");

}  // namespace block_codec_rows

inline constexpr const BlockCodecRow (&kBlockCodecRows)[block_codec_rows::kRowCount] =
    block_codec_rows::kRows;

// A Microsoft ADPCM block header picks its coefficient pair with one byte,
// so no more than 256 pairs can be used; sox refuses tables of fewer than 7
// or more than 256.
constexpr int kMaxMsCoefficients = 256;
constexpr int kRefusalSize = 160;

// What a format chunk says, parsed.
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

// The row of a format code, or null when no block codec takes it.
const BlockCodecRow* BlockCodecOf(uint16_t format_code);

// Parses a whole format chunk body (`size` bytes, the 16 common fields
// first) into `format`. Returns null when it can be decoded, else the
// refusal text that follows "<path>: ", e.g. "has 3-bit IMA ADPCM samples;
// only 4-bit can be decoded" (it may point into format->refusal). The
// sample rate is left to the walk (sox and libsndfile refuse 0).
const char* ParseBlockFormat(uint16_t format_code, const uint8_t* body, size_t size,
                             BlockFormat* format);

// Frames a data chunk of `data_bytes` bytes decodes to: its whole blocks,
// then a truncated last block as far as it goes. A fact chunk changes
// nothing, so none is read: sox and libsndfile both decode every block
// whatever it says.
uint64_t DecodedFrames(const BlockFormat& format, uint64_t data_bytes);

// Frames one block of `size` bytes decodes to (size <= block_align).
uint32_t FramesInBlock(const BlockFormat& format, size_t size);

struct gsm_state;

// Decodes the blocks of one data chunk in order.
class BlockDecoder {
 public:
  explicit BlockDecoder(const BlockFormat& format);
  ~BlockDecoder();
  BlockDecoder(const BlockDecoder&) = delete;
  BlockDecoder& operator=(const BlockDecoder&) = delete;

  // Decodes one block of `size` bytes (size <= block_align; shorter only for
  // the last, truncated block) into `frames` (interleaved, room for
  // frames_per_block * channels); returns the frames decoded, as
  // FramesInBlock counts them.
  uint32_t Decode(const uint8_t* bytes, size_t size, int16_t* frames);

 private:
  const BlockFormat format_;
  gsm_state* gsm_ = nullptr;  // GSM 6.10's decoder, whose state runs on across blocks
};
