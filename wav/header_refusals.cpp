/*
 * Turns a header error into the words that follow the path in a message. Fixed texts come back as
 * literals, others are formatted into the caller's buffer or come with the header, so callers must
 * use the returned pointer, not the buffer, and keep both alive meanwhile. Texts that advise a
 * conversion or list the accepted widths are first put together in local buffers, then copied into
 * the caller's.
 */
#include "wav/header_refusals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "wav/encodings.h"
#include "wav/other_formats.h"
#include "wav/riff_layout.h"

namespace {

// Appends formatted text to a buffer, as far as it has room.
struct TextBuilder {
  char* text;
  int size;
  int used = 0;
  template <typename... Values>
  void Add(const char* format, Values... values) {
    // snprintf returns the length the whole text needed, so after a cut `used` can pass `size`.
    // The test then makes later calls do nothing, where `size - used` would turn into a huge
    // unsigned size.
    if (used < size) used += std::snprintf(text + used, size - used, format, values...);
  }
};

// What of a format code's family can be filtered, from its rows: "PCM of 1
// to 32 bits" (the lowest to the highest width) where rows take ranges of
// widths, "32- and 64-bit float" where each row has one width, "8-bit u-law
// and A-law" where rows of one width have names of their own.
const char* FilterableOf(uint16_t code, char* buffer, int buffer_size) {
  // The result is dereferenced unchecked: the code must have rows, which the caller tests first.
  const EncodingFacts& first = *FamilyOf(code);
  const EncodingFacts* rows[kEncodingCount];
  int count = 0;
  bool own_names = false, one_width_each = true;
  int lowest = first.min_bits, highest = first.max_bits;
  for (const EncodingFacts& row : kEncodingRows) {
    // Families are compared by their text, so rows of different format codes can join one list.
    if (std::strcmp(row.family, first.family) != 0) continue;
    rows[count++] = &row;
    own_names |= std::strcmp(row.name, first.name) != 0;
    one_width_each &= row.min_bits == row.max_bits;
    lowest = std::min(lowest, row.min_bits);
    highest = std::max(highest, row.max_bits);
  }
  TextBuilder text{buffer, buffer_size};
  // One row with a range of widths is enough to choose this form, which gives only the outer
  // limits and the first row's name.
  if (!one_width_each) {
    text.Add("%s of %d to %d bits", first.name, lowest, highest);
    return buffer;
  }
  // The width is written once, from the first row, so rows with names of their own must share it.
  if (own_names) text.Add("%d-bit ", first.min_bits);
  for (int i = 0; i < count; ++i) {
    text.Add("%s", i == 0 ? "" : i + 1 < count ? ", " : " and ");
    if (own_names) {
      text.Add("%s", rows[i]->name);
    } else {
      // Only the last width gets "bit": 32 and 64 give "32-", " and ", "64-bit", and the name
      // follows after the loop.
      text.Add(i + 1 < count ? "%d-" : "%d-bit", rows[i]->min_bits);
    }
  }
  if (!own_names) text.Add(" %s", first.name);
  return buffer;
}

// "<what>; convert it to <form> first (sox <path> <sox_arguments>)".
const char* WithConversion(char* buffer, int buffer_size, const char* what, const char* form,
                           const char* path, const char* sox_arguments) {
  // `what` must not lie in `buffer`, as snprintf may not read from the text it is writing.
  std::snprintf(buffer, buffer_size, "%s; convert it to %s first (sox %s %s)", what, form, path,
                sox_arguments);
  return buffer;
}

}  // namespace

const char* DescribeHeaderError(HeaderError error, const WavHeader& header, const char* path,
                                char* buffer, int buffer_size) {
  // An extensible header's own code is 0xFFFE, which has no name in the table, so messages use the
  // sub-format.
  const uint16_t code = header.extensible ? header.sub_format : header.format_code;
  switch (error) {
    case HeaderError::kNone:
      return "is a usable WAV file";
    case HeaderError::kNotRiffWave:
      return DescribeOtherFormat(header.other_format, path, buffer, buffer_size);
    case HeaderError::kBigEndian: {
      // With "Microsoft ADPCM" the text takes 92 characters and its terminator; a text too long
      // for the array is cut.
      char what[96];
      std::snprintf(what, sizeof what,
                    "is a big-endian RIFX file of %s, whose blocks are decoded from RIFF files "
                    "alone",
                    FormatName(code));
      return WithConversion(buffer, buffer_size, what, "little-endian PCM", path,
                            "-L -b 16 pcm.wav");
    }
    case HeaderError::kNoFormatChunk:
      return "has no format chunk before its data";
    case HeaderError::kShortFormatChunk:
      // Both formats take the same single %u. The 40 bytes are the 16 common ones, the 2-byte
      // extension size and 22 bytes of extension.
      std::snprintf(buffer, buffer_size,
                    header.format_code == kFormatExtensible
                        ? "has an extensible format chunk of %u bytes, too short for its 40 bytes"
                        : "has a format chunk of %u bytes, too short for its 16 bytes of fields",
                    header.format_size);
      return buffer;
    case HeaderError::kUnknownSubFormat:
      return WithConversion(buffer, buffer_size,
                            "has the extensible format with a sub-format of its own", "PCM", path,
                            "-b 16 pcm.wav");
    case HeaderError::kCompressed: {
      char what[96];
      // A code in the name table is refused by name, 0x0055 as "MPEG Layer 3 (MP3)"; another is
      // shown in hexadecimal.
      if (const char* name = FormatName(code)) {
        std::snprintf(what, sizeof what, "%s is a compressed encoding", name);
      } else {
        std::snprintf(what, sizeof what,
                      "has format code 0x%04X, an encoding that cannot be filtered", code);
      }
      return WithConversion(buffer, buffer_size, what, "PCM", path, "-b 16 pcm.wav");
    }
    case HeaderError::kUndecodable:
      return header.refusal;
    case HeaderError::kUnsupportedBits: {
      // The walk gives this error only for a format code that has rows.
      if (FamilyOf(code) == nullptr) return "has samples of a width that cannot be filtered";
      char filterable[64];
      std::snprintf(buffer, buffer_size, "has %u-bit %s samples; only %s can be filtered",
                    header.bits_per_sample, FamilyOf(code)->family,
                    FilterableOf(code, filterable, sizeof filterable));
      return buffer;
    }
    case HeaderError::kUnsupportedChannels:
      std::snprintf(buffer, buffer_size, "has %u channels; only 1 to %d can be filtered",
                    header.channels, kMaxChannels);
      return buffer;
    case HeaderError::kNoSampleRate:
      return "has a sample rate of 0; it cannot be played or filtered";
    case HeaderError::kSampleRateTooHigh:
      // Bytes a frame are channels times sample bytes, 8 for two channels of 4 bytes, so
      // `header.encoding` must be set before this error is described.
      std::snprintf(buffer, buffer_size,
                    "has a sample rate of %u; the highest that fits the header's fields at %d "
                    "bytes a frame is %u",
                    header.sample_rate, header.channels * FactsOf(header.encoding).sample_bytes,
                    HighestSampleRate(header));
      return buffer;
    case HeaderError::kNoDataChunk:
      return "has no data chunk";
    case HeaderError::kReadFailed:
      // The error number was kept in the header because later calls can change errno.
      std::snprintf(buffer, buffer_size, "cannot be read: %s", std::strerror(header.read_errno));
      return buffer;
  }
  // Every case above returns, so only a value outside the listed enumerators gets here.
  return "cannot be read";
}
