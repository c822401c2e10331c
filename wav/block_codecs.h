// Decoders of the compressed WAV encodings stored in blocks: IMA ADPCM,
// Microsoft ADPCM and GSM 6.10, one file each. Each block decodes to signed
// 16-bit samples, interleaved by frame. Samples and frame counts are those
// sox 14.4.2 gives; libsndfile 1.2 gives the same for every format both
// accept, except in the corners noted at the decoders. A mono or stereo
// format chunk either of them refuses is refused here; libsndfile decodes
// no ADPCM of more channels, which is refused where sox refuses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "wav/block_format.h"
#include "wav/enum_rows.h"
#include "wav/format_codes.h"
#include "wav/gsm610.h"
#include "wav/ima_adpcm.h"
#include "wav/ms_adpcm.h"

constexpr int kBlockCodecCount = kEnumeratorCount<BlockCodec>;

// A block codec: what the header walk checks of its format chunk, and its
// functions.
struct BlockCodecRow {
  BlockCodec codec;  // the key
  uint16_t format_code;
  const char* name;  // its format code's
  // The bits per sample the format chunk must declare: 4 for ADPCM, 0 for
  // GSM 6.10 (sox refuses any other value there).
  int bits_per_sample;
  int max_channels;
  // The extension bytes (after the 16 common fields and the size field)
  // that must be there at least: samples per block, and for Microsoft
  // ADPCM the coefficient count (its pairs come on top).
  int min_extension;
  // Parses the fields of its own, the common ones parsed; null when it can
  // be decoded, else the refusal. Sets frames_per_block.
  const char* (*parse_format)(const uint8_t* body, uint32_t extension_bytes, BlockFormat* format);
  // Frames a block of `size` bytes decodes to (size <= block_align).
  uint32_t (*frames_in_block)(const BlockFormat& format, size_t size);
  // The decoder's state that runs on from block to block; null functions
  // where there is none.
  void* (*open_decoder)();
  void (*close_decoder)(void* state);
  // Decodes `frames` frames (at most frames_in_block's) of a block and
  // returns the frames decoded.
  uint32_t (*decode_block)(const BlockFormat& format, void* state, const uint8_t* bytes,
                           uint32_t frames, int16_t* out);
};

namespace block_codec_rows {

// clang-format off
inline constexpr BlockCodecRow kRows[] = {
  // {codec, format code, name, bits per sample, max channels, min extension,
  //  parse format, frames in block, open and close decoder, decode block}
  {BlockCodec::kImaAdpcm, kFormatImaAdpcm, FormatName(kFormatImaAdpcm), 4, 8, 2,
   ima_adpcm::ParseFormat, ima_adpcm::FramesInBlock, nullptr, nullptr, ima_adpcm::DecodeBlock},
  {BlockCodec::kMsAdpcm,  kFormatMsAdpcm,  FormatName(kFormatMsAdpcm),  4, 8, 4,
   ms_adpcm::ParseFormat,  ms_adpcm::FramesInBlock,  nullptr, nullptr, ms_adpcm::DecodeBlock},
  {BlockCodec::kGsm610,   kFormatGsm610,   FormatName(kFormatGsm610),   0, 1, 2,
   gsm610::ParseFormat,    gsm610::FramesInBlock,    gsm610::OpenDecoder, gsm610::CloseDecoder,
   gsm610::DecodeBlock},
};
// clang-format on

constexpr int kRowCount = static_cast<int>(std::size(kRows));

static_assert(EveryEnumeratorHasExactlyOneRow(kRows, &BlockCodecRow::codec),
              "every BlockCodec needs exactly one row in kRows");

constexpr bool FormatCodesDiffer() {
  for (int i = 0; i < kRowCount; ++i) {
    for (int j = i + 1; j < kRowCount; ++j) {
      if (kRows[i].format_code == kRows[j].format_code) return false;
    }
  }
  return true;
}
static_assert(FormatCodesDiffer(), "two block codec rows claim the same format code");

constexpr bool ChannelsFitTheDecoders() {
  for (const BlockCodecRow& row : kRows) {
    if (row.max_channels < 1 || row.max_channels > kMaxBlockChannels) return false;
  }
  return true;
}
static_assert(ChannelsFitTheDecoders(), "a block codec row takes more channels than its decoder");

constexpr bool EveryRowHasAName() {
  for (const BlockCodecRow& row : kRows) {
    if (row.name == nullptr) return false;
  }
  return true;
}
static_assert(EveryRowHasAName(), "a block codec row's format code has no name");

inline constexpr RowIndex<BlockCodec> kRowIndex = IndexRows(kRows, &BlockCodecRow::codec);

}  // namespace block_codec_rows

inline constexpr const BlockCodecRow (&kBlockCodecRows)[block_codec_rows::kRowCount] =
    block_codec_rows::kRows;

inline constexpr const BlockCodecRow& RowOf(BlockCodec codec) {
  return block_codec_rows::kRows[block_codec_rows::kRowIndex.of[static_cast<int>(codec)]];
}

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
  const BlockCodecRow& row_;
  void* state_ = nullptr;  // the row's decoder state, where it has one
};
