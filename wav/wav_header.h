// The input WAV header walk: what it finds, and why it refuses a file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "wav/block_codecs.h"
#include "wav/byte_order.h"
#include "wav/other_formats.h"
#include "wav/sample_encoding.h"
#include "wav/stream.h"

constexpr int kMaxChannels = 2 * kMaxChannelPairs;

constexpr bool BlockCodecsFitTheStream() {
  for (const BlockCodecRow& row : kBlockCodecRows) {
    if (row.max_channels > kMaxChannels) return false;
  }
  return true;
}
static_assert(BlockCodecsFitTheStream(), "a block codec row takes more channels than the stream");

// Stands for the size of an input whose size is not known (a pipe).
constexpr uint64_t kUnknownSize = UINT64_MAX;

// What the header walk finds.
struct WavHeader {
  uint16_t format_code = 0;  // as stored: 0xFFFE for the extensible format
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t byte_rate = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
  uint32_t format_size = 0;  // size of the format chunk
  // The extensible format's fields; sub_format is its sub-format's code.
  bool extensible = false;
  uint16_t sub_format = 0;
  uint32_t channel_mask = 0;
  // How the samples are stored; valid when the walk succeeds. A compressed
  // input has its blocks' layout here and the encoding it decodes to, 16-bit PCM.
  SampleEncoding encoding = SampleEncoding::kPcm16;
  bool block_coded = false;
  BlockFormat block_format;
  bool rf64 = false;  // RF64 or BW64: 64-bit sizes in a ds64 chunk
  // RIFX's numbers, header fields and samples, are big-endian.
  ByteOrder byte_order = ByteOrder::kLittleEndian;
  uint64_t data_size = 0;    // size the data chunk declares (an RF64 file's ds64)
  uint64_t data_offset = 0;  // offset of the first sample byte from the start of the input
  // Whether data_size is the ds64 chunk's: the 32-bit field handed over to it.
  bool data_size_from_ds64 = false;
  uint64_t riff_size = 0;           // as declared (an RF64 file's ds64), for what follows the data
  int read_errno = 0;               // why a read failed (kReadFailed)
  char refusal[kRefusalSize] = {};  // why its blocks cannot be decoded (kUndecodable)
  OtherFormat other_format = OtherFormat::kRiff;  // what a file that is not RIFF/WAVE is
};

enum class HeaderError {
  kNone,
  kNotRiffWave,
  kBigEndian,  // RIFX of a block codec, whose blocks are decoded from RIFF alone
  kNoFormatChunk,
  kShortFormatChunk,
  kUnknownSubFormat,  // extensible, with a sub-format GUID of no known family
  kCompressed,        // a format code other than PCM, float, u-law, A-law and the block codecs
  kUndecodable,       // a block codec's format chunk it cannot decode
  kUnsupportedBits,
  kUnsupportedChannels,
  kNoSampleRate,
  kSampleRateTooHigh,  // above 2^31 - 1, or its byte rate beyond 32 bits
  kNoDataChunk,
  kReadFailed,  // a read failed before the end of the input
};

class KeptChunks;

// Walks the chunks of `in` up to the first sample byte and leaves the
// stream there. `size` is the input's size, or kUnknownSize for a stream
// that can only be read forward: chunks are then skipped by reading.
// Chunk sizes are checked against a known size, never trusted. Refuses what
// cannot be filtered. The chunks it passes over go through `kept`, when
// given, which keeps those the output carries.
HeaderError ReadWavHeader(std::FILE* in, uint64_t size, WavHeader* header,
                          KeptChunks* kept = nullptr);

struct EncodingFacts;

// The first encoding row of a format code's family, null for a code of no row.
const EncodingFacts* FamilyOf(uint16_t code);

// The highest sample rate the run state (a signed 32-bit rate) and a 32-bit
// byte rate can hold, for the header's frame size.
uint32_t HighestSampleRate(const WavHeader& header);
