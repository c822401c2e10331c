#include "wav/block_codecs.h"

#include <gsm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "wav/fields.h"

namespace {

// The format chunk: 16 common fields, the extension's size, the extension.
constexpr size_t kCommonFieldBytes = 16;
constexpr size_t kExtensionStart = 18;

template <typename... Values>
const char* Refuse(BlockFormat* format, const char* text, Values... values) {
  std::snprintf(format->refusal, sizeof format->refusal, text, values...);
  return format->refusal;
}

int16_t Clamp16(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// ---------------------------------------------------------------------------
// IMA ADPCM. A block holds, per channel in turn, a 4-byte header: the first
// sample (int16), the step index, a byte left unread. Then come groups of
// 4 bytes per channel in turn, each 8 samples of its channel as nibbles, low
// nibble first. A block of G groups holds 1 + 8 G frames.

constexpr uint32_t kImaHeaderBytes = 4;
constexpr uint32_t kImaGroupBytes = 4;
constexpr uint32_t kImaGroupFrames = 8;
constexpr int kImaMaxStepIndex = 88;

constexpr int16_t kImaSteps[kImaMaxStepIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// The step index's change after a nibble of each magnitude.
constexpr int kImaIndexChanges[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int sample;
  int step_index;
};

// Nibble n (bit 3 the sign, bits 0-2 the magnitude m) against step s: the
// difference s/8 + s/4 [bit 0] + s/2 [bit 1] + s [bit 2], each term truncated
// on its own (sox and libsndfile both add the shifts; the product
// (2 m + 1) s / 8 truncates once and differs), is added or subtracted and
// the sum clamped to 16 bits. The index moves by the table, within 0..88.
// Both are looked up for each index and magnitude: tests of the nibble's
// bits, random as they are in a real signal, would be branches mispredicted
// half the time.
struct ImaSteps {
  int difference[kImaMaxStepIndex + 1][8];
  uint8_t next_index[kImaMaxStepIndex + 1][8];
};

constexpr ImaSteps TabulateImaSteps() {
  ImaSteps steps{};
  for (int index = 0; index <= kImaMaxStepIndex; ++index) {
    const int step = kImaSteps[index];
    for (int magnitude = 0; magnitude < 8; ++magnitude) {
      int difference = step >> 3;
      if (magnitude & 1) difference += step >> 2;
      if (magnitude & 2) difference += step >> 1;
      if (magnitude & 4) difference += step;
      steps.difference[index][magnitude] = difference;
      steps.next_index[index][magnitude] = static_cast<uint8_t>(
          std::clamp(index + kImaIndexChanges[magnitude], 0, kImaMaxStepIndex));
    }
  }
  return steps;
}
constexpr ImaSteps kImaStepTable = TabulateImaSteps();

int16_t NextImaSample(ImaChannel* channel, unsigned nibble) {
  const unsigned magnitude = nibble & 7;
  const int difference = kImaStepTable.difference[channel->step_index][magnitude];
  const int16_t sample = Clamp16(channel->sample + ((nibble & 8) ? -difference : difference));
  channel->sample = sample;
  channel->step_index = kImaStepTable.next_index[channel->step_index][magnitude];
  return sample;
}

uint32_t ImaFramesIn(int channels, size_t size) {
  const size_t header = kImaHeaderBytes * channels;
  if (size < header) return 0;
  // A group cut short decodes to nothing, as in sox.
  return static_cast<uint32_t>(1 +
                               kImaGroupFrames * ((size - header) / (kImaGroupBytes * channels)));
}

// `frames` is at most ImaFramesIn(channels, the block's size).
void DecodeImaBlock(int channels, const uint8_t* bytes, uint32_t frames, int16_t* out) {
  const uint32_t group_stride = kImaGroupBytes * channels;
  for (int c = 0; c < channels; ++c) {
    const uint8_t* header = bytes + kImaHeaderBytes * c;
    // A step index beyond 88 starts at 0, as sox has it (libsndfile takes 88).
    const int step_index = header[2] > kImaMaxStepIndex ? 0 : header[2];
    ImaChannel channel{static_cast<int16_t>(LoadLe16(header)), step_index};
    out[c] = static_cast<int16_t>(channel.sample);
    const uint8_t* group = bytes + kImaHeaderBytes * channels + kImaGroupBytes * c;
    for (uint32_t frame = 1; frame < frames; group += group_stride) {
      for (uint32_t k = 0; k < kImaGroupFrames && frame < frames; ++k, ++frame) {
        const unsigned nibble = (group[k / 2] >> (4 * (k % 2))) & 0xF;
        out[frame * channels + c] = NextImaSample(&channel, nibble);
      }
    }
  }
}

const char* ParseIma(const uint8_t* body, BlockFormat* format) {
  const uint32_t group_bytes = kImaGroupBytes * format->channels;
  if (format->block_align < group_bytes || format->block_align % group_bytes != 0) {
    return Refuse(format, "has IMA ADPCM blocks of %u bytes, not a multiple of %u (4 per channel)",
                  format->block_align, group_bytes);
  }
  const uint32_t frames = 1 + kImaGroupFrames * (format->block_align / group_bytes - 1);
  const uint32_t declared = LoadLe16(body + kExtensionStart);
  if (declared != frames) {
    return Refuse(format, "declares %u frames per IMA ADPCM block; its %u-byte blocks hold %u",
                  declared, format->block_align, frames);
  }
  format->frames_per_block = frames;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Microsoft ADPCM. A block starts with the predictor index of each channel
// (one byte), then the delta of each channel (int16), then sample 1 of each,
// then sample 2 of each; sample 2 is the earlier and the block's first frame,
// sample 1 its second. Then each byte holds two nibbles, high first, of the
// channels in turn. With the predictor's pair {c1, c2} and a signed nibble
// n (-8..7):
//   s = clamp16(((s1 c1 + s2 c2) >> 8) + n delta),  s2 = s1,  s1 = s,
//   delta = max(16, (adapt[nibble] delta) >> 8).
// The shift rounds toward minus infinity. The arithmetic is sox's: 32-bit
// ints that wrap, which matters once deltas grow past 16 bits, as random
// nibbles make them, or with large coefficients. libsndfile differs there:
// it wraps the delta to 16 bits; and it takes the standard 7 pairs whatever
// the format chunk's table holds. The header's delta is taken as it stands,
// even below 16.

constexpr int kMsHeaderBytes = 7;  // per channel
constexpr int kMsHeaderFrames = 2;
constexpr int kMsMinCoefficients = 7;
constexpr int kMsMinDelta = 16;
constexpr int kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                   768, 614, 512, 409, 307, 230, 230, 230};
// The shortest blocks libsndfile takes, mono and stereo (found by trying).
constexpr uint32_t kMsMinBlockAlign[2] = {10, 26};

// Two's complement wrap to 32 bits of a value computed in 64.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

struct MsChannel {
  int32_t c1, c2;
  int32_t delta;
  int32_t s1, s2;
};

int16_t NextMsSample(MsChannel* channel, unsigned nibble) {
  const int32_t signed_nibble = (nibble & 8) ? static_cast<int32_t>(nibble) - 16 : nibble;
  const int32_t weighted =
      Wrap32(int64_t{channel->s1} * channel->c1 + int64_t{channel->s2} * channel->c2);
  const int32_t predicted =
      Wrap32(int64_t{weighted >> 8} + Wrap32(int64_t{signed_nibble} * channel->delta));
  const int16_t sample = Clamp16(predicted);
  channel->s2 = channel->s1;
  channel->s1 = sample;
  channel->delta =
      std::max(kMsMinDelta, Wrap32(int64_t{kMsAdaptation[nibble]} * channel->delta) >> 8);
  return sample;
}

uint32_t MsFramesIn(int channels, size_t size) {
  const size_t header = static_cast<size_t>(kMsHeaderBytes) * channels;
  if (size < header) return 0;
  return static_cast<uint32_t>(kMsHeaderFrames + (size - header) * 2 / channels);
}

// `frames` is at most MsFramesIn(channels, the block's size), and at least 2.
void DecodeMsBlock(const BlockFormat& format, const uint8_t* bytes, uint32_t frames, int16_t* out) {
  const int channels = format.channels;
  MsChannel state[2];
  for (int c = 0; c < channels; ++c) {
    // A predictor index beyond the table takes its first pair, as in sox and libsndfile.
    const int predictor = bytes[c] < format.coefficient_count ? bytes[c] : 0;
    MsChannel& channel = state[c];
    channel.c1 = format.coefficients[predictor][0];
    channel.c2 = format.coefficients[predictor][1];
    channel.delta = static_cast<int16_t>(LoadLe16(bytes + channels + 2 * c));
    channel.s1 = static_cast<int16_t>(LoadLe16(bytes + 3 * channels + 2 * c));
    channel.s2 = static_cast<int16_t>(LoadLe16(bytes + 5 * channels + 2 * c));
    out[c] = static_cast<int16_t>(channel.s2);
    out[channels + c] = static_cast<int16_t>(channel.s1);
  }
  const uint8_t* nibbles = bytes + kMsHeaderBytes * channels;
  uint32_t k = 0;  // the nibble's place after the header
  for (uint32_t frame = kMsHeaderFrames; frame < frames; ++frame) {
    for (int c = 0; c < channels; ++c, ++k) {
      const unsigned nibble = (nibbles[k / 2] >> (k % 2 ? 0 : 4)) & 0xF;
      out[frame * channels + c] = NextMsSample(&state[c], nibble);
    }
  }
}

const char* ParseMs(const uint8_t* body, uint32_t extension_bytes, BlockFormat* format) {
  const int channels = format->channels;
  const uint32_t min_align = kMsMinBlockAlign[channels - 1];
  if (format->block_align < min_align) {
    return Refuse(format,
                  "has Microsoft ADPCM blocks of %u bytes; the shortest that can be decoded in "
                  "%s is %u",
                  format->block_align, channels == 1 ? "mono" : "stereo", min_align);
  }
  const uint32_t frames = MsFramesIn(channels, format->block_align);
  const uint32_t declared = LoadLe16(body + kExtensionStart);
  if (declared != frames) {
    return Refuse(format,
                  "declares %u frames per Microsoft ADPCM block; its %u-byte blocks hold %u",
                  declared, format->block_align, frames);
  }
  const int count = LoadLe16(body + kExtensionStart + 2);
  if (count < kMsMinCoefficients || count > kMaxMsCoefficients) {
    return Refuse(format, "has %d Microsoft ADPCM coefficient pairs; only %d to %d can be decoded",
                  count, kMsMinCoefficients, kMaxMsCoefficients);
  }
  if (4 + 4 * static_cast<uint32_t>(count) > extension_bytes) {
    return Refuse(format,
                  "has a format chunk whose Microsoft ADPCM extension of %u bytes is too short "
                  "for its %d coefficient pairs",
                  extension_bytes, count);
  }
  const uint8_t* pair = body + kExtensionStart + 4;
  for (int i = 0; i < count; ++i, pair += 4) {
    format->coefficients[i][0] = static_cast<int16_t>(LoadLe16(pair));
    format->coefficients[i][1] = static_cast<int16_t>(LoadLe16(pair + 2));
  }
  format->coefficient_count = count;
  format->frames_per_block = frames;
  return nullptr;
}

// ---------------------------------------------------------------------------
// GSM 6.10 as WAV stores it (libgsm's WAV49 option): a block of 65 bytes is
// two frames of 160 samples, packed into 32.5 bytes each. libgsm keeps the
// decoder's state from frame to frame, across blocks too.

constexpr uint32_t kGsmBlockBytes = 65;
constexpr uint32_t kGsmFrameSamples = 160;
constexpr size_t kGsmSecondFrame = 33;  // where libgsm takes up the second frame

const char* ParseGsm(const uint8_t* body, BlockFormat* format) {
  if (format->block_align != kGsmBlockBytes) {
    return Refuse(format, "has GSM 6.10 blocks of %u bytes; only %u can be decoded",
                  format->block_align, kGsmBlockBytes);
  }
  const uint32_t declared = LoadLe16(body + kExtensionStart);
  if (declared != 2 * kGsmFrameSamples) {
    return Refuse(format, "declares %u frames per GSM 6.10 block; only %u can be decoded", declared,
                  2 * kGsmFrameSamples);
  }
  format->frames_per_block = 2 * kGsmFrameSamples;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The fields every block codec has.

const char* ParseCommonFields(const BlockCodecRow& row, const uint8_t* body, size_t size,
                              uint32_t* extension_bytes, BlockFormat* format) {
  if (size < kCommonFieldBytes) {
    return Refuse(format, "has a format chunk of %zu bytes, too short for its 16 bytes of fields",
                  size);
  }
  format->codec = row.codec;
  format->channels = LoadLe16(body + 2);
  format->block_align = LoadLe16(body + 12);
  const unsigned bits = LoadLe16(body + 14);
  if (format->channels < 1 || format->channels > row.max_channels) {
    return Refuse(format, "has %d channels of %s; only %s can be decoded", format->channels,
                  row.name, row.max_channels == 1 ? "mono" : "mono and stereo");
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
  switch (row->codec) {
    case BlockCodec::kImaAdpcm:
      return ParseIma(body, format);
    case BlockCodec::kMsAdpcm:
      return ParseMs(body, extension_bytes, format);
    case BlockCodec::kGsm610:
    case BlockCodec::kCount:
      break;
  }
  return ParseGsm(body, format);
}

uint32_t FramesInBlock(const BlockFormat& format, size_t size) {
  if (format.frames_per_block == 0) return 0;  // a format not parsed, or refused
  size = std::min<size_t>(size, format.block_align);
  uint32_t frames = 0;
  switch (format.codec) {
    case BlockCodec::kImaAdpcm:
      frames = ImaFramesIn(format.channels, size);
      break;
    case BlockCodec::kMsAdpcm:
      frames = MsFramesIn(format.channels, size);
      break;
    case BlockCodec::kGsm610:
    case BlockCodec::kCount:
      // sox drops a GSM block cut short (libsndfile gives a whole block's
      // frames for it).
      frames = size == kGsmBlockBytes ? 2 * kGsmFrameSamples : 0;
      break;
  }
  return std::min(frames, format.frames_per_block);
}

uint64_t DecodedFrames(const BlockFormat& format, uint64_t data_bytes) {
  if (format.block_align == 0 || format.frames_per_block == 0) return 0;
  const uint64_t whole_blocks = data_bytes / format.block_align;
  const uint64_t last = FramesInBlock(format, static_cast<size_t>(data_bytes % format.block_align));
  // Saturates for sizes no file holds, rather than wrapping to a small count.
  if (whole_blocks > (UINT64_MAX - last) / format.frames_per_block) return UINT64_MAX;
  return whole_blocks * format.frames_per_block + last;
}

BlockDecoder::BlockDecoder(const BlockFormat& format) : format_(format) {
  if (format_.codec == BlockCodec::kGsm610) {
    gsm_ = gsm_create();
    int wav49 = 1;
    if (gsm_ != nullptr) gsm_option(gsm_, GSM_OPT_WAV49, &wav49);
  }
}

BlockDecoder::~BlockDecoder() {
  if (gsm_ != nullptr) gsm_destroy(gsm_);
}

uint32_t BlockDecoder::Decode(const uint8_t* bytes, size_t size, int16_t* frames) {
  const uint32_t count = FramesInBlock(format_, size);
  if (count == 0) return 0;
  switch (format_.codec) {
    case BlockCodec::kImaAdpcm:
      DecodeImaBlock(format_.channels, bytes, count, frames);
      return count;
    case BlockCodec::kMsAdpcm:
      DecodeMsBlock(format_, bytes, count, frames);
      return count;
    case BlockCodec::kGsm610:
    case BlockCodec::kCount:
      break;
  }
  if (gsm_ == nullptr) return 0;  // libgsm had no memory for its state
  // libgsm reads from a writable buffer. A block decodes the same whatever
  // the spare byte holds (checked on random blocks): it only pads.
  gsm_byte block[kGsmBlockBytes + 1] = {};
  std::memcpy(block, bytes, kGsmBlockBytes);
  gsm_decode(gsm_, block, frames);
  gsm_decode(gsm_, block + kGsmSecondFrame, frames + kGsmFrameSamples);
  return count;
}
