#include "wav/ms_adpcm.h"

#include <algorithm>
#include <cstdio>

#include "wav/fields.h"

namespace {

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
// The shortest blocks libsndfile takes, mono and stereo (found by trying);
// of more channels, which libsndfile does not decode, sox takes a block of
// the headers alone.
constexpr uint32_t kMsMinBlockAlign[2] = {10, 26};

uint32_t MinBlockAlign(int channels) {
  return channels <= 2 ? kMsMinBlockAlign[channels - 1] : uint32_t{kMsHeaderBytes} * channels;
}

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
  MsChannel state[kMaxBlockChannels];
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

}  // namespace

namespace ms_adpcm {

const char* ParseFormat(const uint8_t* body, uint32_t extension_bytes, BlockFormat* format) {
  const int channels = format->channels;
  const uint32_t min_align = MinBlockAlign(channels);
  if (format->block_align < min_align) {
    char layout[16] = "mono";
    if (channels > 1)
      std::snprintf(layout, sizeof layout, channels == 2 ? "stereo" : "%d channels", channels);
    return Refuse(format,
                  "has Microsoft ADPCM blocks of %u bytes; the shortest that can be decoded in "
                  "%s is %u",
                  format->block_align, layout, min_align);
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

uint32_t FramesInBlock(const BlockFormat& format, size_t size) {
  return MsFramesIn(format.channels, size);
}

uint32_t DecodeBlock(const BlockFormat& format, void*, const uint8_t* bytes, uint32_t frames,
                     int16_t* out) {
  DecodeMsBlock(format, bytes, frames, out);
  return frames;
}

}  // namespace ms_adpcm
