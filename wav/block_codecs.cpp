/*
 * Checks the format chunks of block-compressed WAV data, counts the frames in that data and
 * decodes it, leaving the codec-specific work to the functions in kBlockCodecRows.
 * ParseBlockFormat must come first: it fills the BlockFormat that the counting functions and
 * BlockDecoder work from. DecodedFrames and Decode both count through FramesInBlock, so a length
 * computed ahead agrees with the frames requested block by block.
 */
#include "wav/block_codecs.h"

#include <algorithm>
#include <cstdio>

#include "wav/fields.h"

namespace {

// The fields every block codec has.
const char* ParseCommonFields(const BlockCodecRow& row, const uint8_t* body, size_t size,
                              uint32_t* extension_bytes, BlockFormat* format) {
  if (size < kCommonFieldBytes) {
    return Refuse(format, "has a format chunk of %zu bytes, too short for its 16 bytes of fields",
                  size);
  }
  // Fields are stored before they are checked, so a refused format can hold a codec and channel
  // count; frames_per_block is still 0 on every refusal here, which makes FramesInBlock return 0.
  format->codec = row.codec;
  format->channels = LoadLe16(body + 2);
  format->block_align = LoadLe16(body + 12);
  const unsigned bits = LoadLe16(body + 14);
  if (format->channels < 1 || format->channels > row.max_channels) {
    char channels[32];
    if (row.max_channels <= 2) {
      std::snprintf(channels, sizeof channels, "%s",
                    row.max_channels == 1 ? "mono" : "mono and stereo");
    } else {
      std::snprintf(channels, sizeof channels, "1 to %d channels", row.max_channels);
    }
    // Refuse formats the local channels text into format->refusal, so the returned pointer
    // outlives this buffer.
    return Refuse(format, "has %d channels of %s; only %s can be decoded", format->channels,
                  row.name, channels);
  }
  if (bits != static_cast<unsigned>(row.bits_per_sample)) {
    return row.bits_per_sample == 0
               ? Refuse(format, "declares %u bits per %s sample; only 0 can be decoded", bits,
                        row.name)
               : Refuse(format, "has %u-bit %s samples; only %d-bit can be decoded", bits, row.name,
                        row.bits_per_sample);
  }
  // sox refuses an extension shorter than its fields, and one whose size
  // runs past the chunk; libsndfile refuses a chunk without one.
  const uint32_t declared = size >= kExtensionStart ? LoadLe16(body + kCommonFieldBytes) : 0;
  if (declared < static_cast<uint32_t>(row.min_extension)) {
    return Refuse(format,
                  "has a format chunk whose %s extension of %u bytes is too short for its fields",
                  row.name, declared);
  }
  // The subtraction cannot wrap: with fewer than 18 bytes declared is 0, and as every row's
  // min_extension is at least 2, the check above has already returned.
  if (declared > size - kExtensionStart) {
    return Refuse(format,
                  "has a format chunk whose %s extension of %u bytes runs past the chunk's %zu "
                  "bytes",
                  row.name, declared, size);
  }
  *extension_bytes = declared;
  return nullptr;
}

}  // namespace

const BlockCodecRow* BlockCodecOf(uint16_t format_code) {
  for (const BlockCodecRow& row : kBlockCodecRows) {
    if (row.format_code == format_code) return &row;
  }
  return nullptr;
}

const char* ParseBlockFormat(uint16_t format_code, const uint8_t* body, size_t size,
                             BlockFormat* format) {
  *format = BlockFormat{};
  const BlockCodecRow* row = BlockCodecOf(format_code);
  if (row == nullptr) {
    return Refuse(format, "has format code 0x%04X, which no block decoder takes", format_code);
  }
  uint32_t extension_bytes = 0;
  if (const char* refusal = ParseCommonFields(*row, body, size, &extension_bytes, format)) {
    return refusal;
  }
  // The row's parser can rely on at least min_extension bytes of extension, all inside the chunk.
  return row->parse_format(body, extension_bytes, format);
}

uint32_t FramesInBlock(const BlockFormat& format, size_t size) {
  if (format.frames_per_block == 0) return 0;  // a format not parsed, or refused
  // The row's frames_in_block requires size <= block_align, so a larger size counts as one whole
  // block.
  size = std::min<size_t>(size, format.block_align);
  return std::min(RowOf(format.codec).frames_in_block(format, size), format.frames_per_block);
}

uint64_t DecodedFrames(const BlockFormat& format, uint64_t data_bytes) {
  if (format.block_align == 0 || format.frames_per_block == 0) return 0;
  // With a block_align of 256, 1000 bytes are 3 whole blocks and a last one of 232 bytes, counted
  // by FramesInBlock.
  const uint64_t whole_blocks = data_bytes / format.block_align;
  const uint64_t last = FramesInBlock(format, static_cast<size_t>(data_bytes % format.block_align));
  // Saturates for sizes no file holds, rather than wrapping to a small count.
  if (whole_blocks > (UINT64_MAX - last) / format.frames_per_block) return UINT64_MAX;
  // Cannot overflow, since the check above divided the room left after last instead of
  // multiplying.
  return whole_blocks * format.frames_per_block + last;
}

BlockDecoder::BlockDecoder(const BlockFormat& format) : format_(format), row_(RowOf(format.codec)) {
  if (row_.open_decoder != nullptr) state_ = row_.open_decoder();
}

BlockDecoder::~BlockDecoder() {
  // Hands back the state open_decoder made; copying is deleted, so it is closed once.
  if (row_.close_decoder != nullptr) row_.close_decoder(state_);
}

uint32_t BlockDecoder::Decode(const uint8_t* bytes, size_t size, int16_t* frames) {
  const uint32_t count = FramesInBlock(format_, size);
  // An empty or too short block returns before decode_block, leaving the running state and the
  // output untouched.
  if (count == 0) return 0;
  return row_.decode_block(format_, state_, bytes, count, frames);
}
