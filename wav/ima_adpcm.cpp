#include "wav/ima_adpcm.h"

#include <algorithm>

#include "wav/fields.h"

namespace {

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

}  // namespace

namespace ima_adpcm {

const char* ParseFormat(const uint8_t* body, uint32_t, BlockFormat* format) {
  const uint32_t group_bytes = kImaGroupBytes * format->channels;
  // libsndfile takes whole groups alone; sox, the one decoder of more than
  // two channels, the headers and as many whole groups as fit.
  const bool whole_groups = format->channels <= 2;
  if (format->block_align < group_bytes ||
      (whole_groups && format->block_align % group_bytes != 0)) {
    return Refuse(format,
                  whole_groups ? "has IMA ADPCM blocks of %u bytes, not a multiple of %u (4 per "
                                 "channel)"
                               : "has IMA ADPCM blocks of %u bytes, fewer than the %u of their "
                                 "headers (4 per channel)",
                  format->block_align, group_bytes);
  }
  const uint32_t frames = ImaFramesIn(format->channels, format->block_align);
  const uint32_t declared = LoadLe16(body + kExtensionStart);
  if (declared != frames) {
    return Refuse(format, "declares %u frames per IMA ADPCM block; its %u-byte blocks hold %u",
                  declared, format->block_align, frames);
  }
  format->frames_per_block = frames;
  return nullptr;
}

uint32_t FramesInBlock(const BlockFormat& format, size_t size) {
  return ImaFramesIn(format.channels, size);
}

uint32_t DecodeBlock(const BlockFormat& format, void*, const uint8_t* bytes, uint32_t frames,
                     int16_t* out) {
  DecodeImaBlock(format.channels, bytes, frames, out);
  return frames;
}

}  // namespace ima_adpcm
