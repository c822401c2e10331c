#include "wav/wav_header.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "app/run_state.h"
#include "wav/encodings.h"
#include "wav/fields.h"

namespace {

constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kPcmFieldsSize = 16;
constexpr uint32_t kExtensibleSize = 40;  // the 16 PCM fields, 24 bytes of extension
constexpr uint32_t kRiffHeaderSize = 12;  // "RIFF", size, "WAVE"
constexpr uint32_t kChunkHeaderSize = 8;

// Every standard sub-format GUID is its format code followed by these 14 bytes.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool TagIs(const uint8_t* tag, const char* expected) { return std::memcmp(tag, expected, 4) == 0; }

// Moves `bytes` forward: by seeking where the size is known, by reading
// where the input is a stream. False when the input ends first.
bool Skip(std::FILE* in, uint64_t bytes, bool seekable) {
  if (seekable) return fseeko(in, static_cast<off_t>(bytes), SEEK_CUR) == 0;
  uint8_t scratch[4096];
  while (bytes > 0) {
    const size_t step = bytes < sizeof scratch ? static_cast<size_t>(bytes) : sizeof scratch;
    if (std::fread(scratch, 1, step, in) != step) return false;
    bytes -= step;
  }
  return true;
}

// The first row of a format code's family, null for a code of no row.
const EncodingFacts* FamilyOf(uint16_t code) {
  for (const EncodingFacts& row : kEncodingRows) {
    if (row.format_code == code) return &row;
  }
  return nullptr;
}

// The encoding of a format code and sample width, or the reason there is none.
HeaderError EncodingOf(uint16_t code, const WavHeader& h, SampleEncoding* encoding) {
  const int bits = h.bits_per_sample;
  if (FamilyOf(code) == nullptr) return HeaderError::kCompressed;
  for (const EncodingFacts& row : kEncodingRows) {
    if (row.format_code == code && row.min_bits <= bits && bits <= row.max_bits) {
      *encoding = row.encoding;
      return HeaderError::kNone;
    }
  }
  return HeaderError::kUnsupportedBits;
}

// Appends formatted text to a buffer, as far as it has room.
struct TextBuilder {
  char* text;
  int size;
  int used = 0;
  template <typename... Values>
  void Add(const char* format, Values... values) {
    if (used < size) used += std::snprintf(text + used, size - used, format, values...);
  }
};

// What of a format code's family can be filtered, from its rows: "PCM of 1
// to 32 bits" (the lowest to the highest width) where rows take ranges of
// widths, "32- and 64-bit float" where each row has one width, "8-bit u-law
// and A-law" where rows of one width have names of their own.
const char* FilterableOf(uint16_t code, char* buffer, int buffer_size) {
  const EncodingFacts& first = *FamilyOf(code);
  const EncodingFacts* rows[kEncodingCount];
  int count = 0;
  bool own_names = false, one_width_each = true;
  int lowest = first.min_bits, highest = first.max_bits;
  for (const EncodingFacts& row : kEncodingRows) {
    if (std::strcmp(row.family, first.family) != 0) continue;
    rows[count++] = &row;
    own_names |= std::strcmp(row.name, first.name) != 0;
    one_width_each &= row.min_bits == row.max_bits;
    lowest = std::min(lowest, row.min_bits);
    highest = std::max(highest, row.max_bits);
  }
  TextBuilder text{buffer, buffer_size};
  if (!one_width_each) {
    text.Add("%s of %d to %d bits", first.name, lowest, highest);
    return buffer;
  }
  if (own_names) text.Add("%d-bit ", first.min_bits);
  for (int i = 0; i < count; ++i) {
    text.Add("%s", i == 0 ? "" : i + 1 < count ? ", " : " and ");
    if (own_names) {
      text.Add("%s", rows[i]->name);
    } else {
      text.Add(i + 1 < count ? "%d-" : "%d-bit", rows[i]->min_bits);
    }
  }
  if (!own_names) text.Add(" %s", first.name);
  return buffer;
}

// The highest sample rate the run state (a signed 32-bit rate) and a 32-bit
// byte rate can hold, for the header's frame size.
uint32_t HighestSampleRate(const WavHeader& h) {
  const uint32_t frame_bytes = h.channels * FactsOf(h.encoding).sample_bytes;
  return std::min<uint32_t>(INT32_MAX, UINT32_MAX / frame_bytes);
}

// Reads a format chunk of `size` bytes, the stream at its body.
HeaderError ReadFormatChunk(std::FILE* in, uint32_t size, WavHeader* h) {
  h->format_size = size;
  if (size < kPcmFieldsSize) return HeaderError::kShortFormatChunk;
  uint8_t body[kExtensibleSize] = {};
  const size_t wanted = size < kExtensibleSize ? size : kExtensibleSize;
  if (std::fread(body, wanted, 1, in) != 1) return HeaderError::kNoDataChunk;
  h->format_code = LoadLe16(body);
  h->channels = LoadLe16(body + 2);
  h->sample_rate = LoadLe32(body + 4);
  h->byte_rate = LoadLe32(body + 8);
  h->block_align = LoadLe16(body + 12);
  h->bits_per_sample = LoadLe16(body + 14);

  uint16_t code = h->format_code;
  if (code == kFormatExtensible) {
    if (size < kExtensibleSize) return HeaderError::kShortFormatChunk;
    h->extensible = true;
    h->channel_mask = LoadLe32(body + 20);
    h->sub_format = LoadLe16(body + 24);
    if (std::memcmp(body + 26, kSubFormatTail, sizeof kSubFormatTail) != 0) {
      return HeaderError::kUnknownSubFormat;
    }
    code = h->sub_format;
  }
  const HeaderError error = EncodingOf(code, *h, &h->encoding);
  if (error != HeaderError::kNone) return error;
  if (h->channels < 1 || h->channels > kMaxChannels) return HeaderError::kUnsupportedChannels;
  if (h->sample_rate == 0) return HeaderError::kNoSampleRate;
  if (h->sample_rate > HighestSampleRate(*h)) return HeaderError::kSampleRateTooHigh;
  return HeaderError::kNone;
}

// The names of the compressed encodings users meet most.
const char* CompressedName(uint16_t code) {
  switch (code) {
    case 0x0002:
      return "Microsoft ADPCM";
    case 0x0011:
      return "IMA ADPCM";
    case 0x0031:
      return "GSM 6.10";
    case 0x0040:
      return "G.721 ADPCM";
    case 0x0014:
      return "G.723 ADPCM";
    case 0x0045:
      return "G.726 ADPCM";
    case 0x0050:
      return "MPEG audio";
    case 0x0055:
      return "MPEG Layer 3 (MP3)";
    case 0x0022:
      return "TrueSpeech";
    case 0x00FF:
      return "AAC";
    case 0x0161:
      return "Windows Media Audio";
    case 0xF1AC:
      return "FLAC";
    default:
      return nullptr;
  }
}

// "<what>; convert it to <form> first (sox <path> <sox_arguments>)".
const char* WithConversion(char* buffer, int buffer_size, const char* what, const char* form,
                           const char* path, const char* sox_arguments) {
  std::snprintf(buffer, buffer_size, "%s; convert it to %s first (sox %s %s)", what, form, path,
                sox_arguments);
  return buffer;
}

HeaderError WalkChunks(std::FILE* in, uint64_t size, WavHeader* header) {
  const bool seekable = size != kUnknownSize;
  uint8_t riff[kRiffHeaderSize];
  if (seekable && fseeko(in, 0, SEEK_SET) != 0) return HeaderError::kNotRiffWave;
  const size_t got = std::fread(riff, 1, sizeof riff, in);
  // The RIFF size is not needed: the walk goes by the input's own size.
  if (got == sizeof riff && TagIs(riff + 8, "WAVE")) {
    if (TagIs(riff, "RIFX")) return HeaderError::kBigEndian;
    if (TagIs(riff, "RF64") || TagIs(riff, "BW64")) return HeaderError::kRf64;
  }
  if (got != sizeof riff || !TagIs(riff, "RIFF") || !TagIs(riff + 8, "WAVE")) {
    header->other_format = RecognizeFormat(riff, got);
    return HeaderError::kNotRiffWave;
  }

  bool have_format = false;
  uint64_t chunk = kRiffHeaderSize;  // offset of the chunk header about to be read
  while (!seekable || chunk + kChunkHeaderSize <= size) {
    uint8_t chunk_header[kChunkHeaderSize];
    if (std::fread(chunk_header, sizeof chunk_header, 1, in) != 1) break;
    const uint32_t chunk_size = LoadLe32(chunk_header + 4);
    const uint64_t body = chunk + kChunkHeaderSize;
    const uint64_t body_in_input = seekable ? size - body : kUnknownSize;
    if (TagIs(chunk_header, "data")) {
      if (!have_format) return HeaderError::kNoFormatChunk;
      header->data_size = chunk_size;
      header->data_offset = body;
      header->data_available = chunk_size < body_in_input ? chunk_size : body_in_input;
      return HeaderError::kNone;
    }
    const uint64_t skip = uint64_t{chunk_size} + (chunk_size & 1);  // odd chunks carry a pad byte
    uint64_t skipped = 0;
    if (TagIs(chunk_header, "fmt ") && !have_format) {
      // An input that ends inside its format chunk ends before any data.
      if (chunk_size > body_in_input) return HeaderError::kNoDataChunk;
      const HeaderError error = ReadFormatChunk(in, chunk_size, header);
      if (error != HeaderError::kNone) return error;
      have_format = true;
      skipped = chunk_size < kExtensibleSize ? chunk_size : kExtensibleSize;
    }
    if (seekable && skip > body_in_input) break;
    if (!Skip(in, skip - skipped, seekable)) break;
    chunk = body + skip;
  }
  return have_format ? HeaderError::kNoDataChunk : HeaderError::kNoFormatChunk;
}

}  // namespace

HeaderError ReadWavHeader(std::FILE* in, uint64_t size, WavHeader* header) {
  *header = WavHeader{};
  const HeaderError error = WalkChunks(in, size, header);
  // A read that failed looks like the end of the input to the walk.
  if (error != HeaderError::kNone && std::ferror(in)) {
    header->read_errno = errno;
    return HeaderError::kReadFailed;
  }
  return error;
}

const char* DescribeHeaderError(HeaderError error, const WavHeader& header, const char* path,
                                char* buffer, int buffer_size) {
  const uint16_t code = header.extensible ? header.sub_format : header.format_code;
  switch (error) {
    case HeaderError::kNone:
      return "is a usable WAV file";
    case HeaderError::kNotRiffWave:
      return DescribeOtherFormat(header.other_format, path, buffer, buffer_size);
    case HeaderError::kBigEndian:
      return WithConversion(buffer, buffer_size, "is a big-endian RIFX file", "a little-endian WAV",
                            path, "-L out-le.wav");
    case HeaderError::kRf64:
      return WithConversion(buffer, buffer_size, "is an RF64 file (a WAV with 64-bit sizes)",
                            "a plain WAV", path, "-t wav plain.wav");
    case HeaderError::kNoFormatChunk:
      return "has no format chunk before its data";
    case HeaderError::kShortFormatChunk:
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
      if (const char* name = CompressedName(code)) {
        std::snprintf(what, sizeof what, "%s is a compressed encoding", name);
      } else {
        std::snprintf(what, sizeof what,
                      "has format code 0x%04X, an encoding that cannot be filtered", code);
      }
      return WithConversion(buffer, buffer_size, what, "PCM", path, "-b 16 pcm.wav");
    }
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
      std::snprintf(buffer, buffer_size,
                    "has a sample rate of %u; the highest that fits the header's fields at %d "
                    "bytes a frame is %u",
                    header.sample_rate, header.channels * FactsOf(header.encoding).sample_bytes,
                    HighestSampleRate(header));
      return buffer;
    case HeaderError::kNoDataChunk:
      return "has no data chunk";
    case HeaderError::kReadFailed:
      std::snprintf(buffer, buffer_size, "cannot be read: %s", std::strerror(header.read_errno));
      return buffer;
  }
  return "cannot be read";
}

void SetStreamDescription(const WavHeader& header) {
  sample_encoding = header.encoding;
  extensible_format = header.extensible;
  channel_mask = header.channel_mask;
  mono1_stereo2 = static_cast<int16_t>(header.channels);
  samplingfreq = static_cast<int32_t>(header.sample_rate);
  Fsamp = static_cast<float>(samplingfreq);
  bytes_per_sec = static_cast<int32_t>(header.byte_rate);
  chbytes_per_sample = static_cast<int16_t>(header.block_align);
  bitlength = static_cast<int16_t>(header.bits_per_sample);
  // The plot's scale as a whole number: float's, below 1, truncates to 0.
  yrng = static_cast<int32_t>(FactsOf(sample_encoding).plot_full_scale);
  totalbytes = header.data_size;
  bytes_per_sample = static_cast<int16_t>(FactsOf(sample_encoding).sample_bytes);
  // The frame size comes from the channels and the sample width, not from
  // the block align field; the header walk refuses every layout where it is 0.
  wavesize = totalbytes / static_cast<uint32_t>(mono1_stereo2 * bytes_per_sample);
  timelength = static_cast<float>(wavesize) / Fsamp;
}

bool PlainOutputHeader() { return FactsOf(sample_encoding).plain_header && mono1_stereo2 <= 2; }

namespace {

// Builds a header in memory, field by field.
struct HeaderBytes {
  uint8_t bytes[96];
  int size = 0;
  void Tag(const char* tag) {
    std::memcpy(bytes + size, tag, 4);
    size += 4;
  }
  void U16(uint16_t value) {
    StoreLe16(value, bytes + size);
    size += 2;
  }
  void U32(uint32_t value) {
    StoreLe32(value, bytes + size);
    size += 4;
  }
};

}  // namespace

bool WriteOutputHeader(std::FILE* out, uint32_t data_size) {
  // The plain header is the 44 bytes every 8- and 16-bit mono or stereo
  // file has always got: PCM, the bits per sample as the input declared
  // them, no pad byte counted. Its block align and byte rate follow from
  // the samples written, whatever the input declared there; for every input
  // whose fields agree they are its own.
  const bool plain = PlainOutputHeader();
  const uint16_t code = plain ? kFormatPcm : FactsOf(sample_encoding).format_code;
  const bool extensible = !plain && (extensible_format || mono1_stereo2 > 2);
  const bool fact = code != kFormatPcm;
  const uint16_t block = static_cast<uint16_t>(mono1_stereo2 * bytes_per_sample);
  const uint16_t bits =
      plain ? static_cast<uint16_t>(bitlength) : static_cast<uint16_t>(8 * bytes_per_sample);
  const uint32_t pad = plain ? 0 : data_size & 1;
  const uint32_t frames = data_size / block;
  const uint32_t format_size = extensible ? kExtensibleSize : fact ? 18 : kPcmFieldsSize;
  const uint32_t header_size =
      kRiffHeaderSize + kChunkHeaderSize + format_size + (fact ? 12 : 0) + kChunkHeaderSize;
  const uint64_t riff_size = uint64_t{header_size} - 8 + data_size + pad;

  HeaderBytes h;
  h.Tag("RIFF");
  h.U32(riff_size <= UINT32_MAX ? static_cast<uint32_t>(riff_size) : UINT32_MAX);
  h.Tag("WAVE");
  h.Tag("fmt ");
  h.U32(format_size);
  h.U16(extensible ? kFormatExtensible : code);
  h.U16(static_cast<uint16_t>(mono1_stereo2));
  h.U32(static_cast<uint32_t>(samplingfreq));
  h.U32(static_cast<uint32_t>(samplingfreq) * block);
  h.U16(block);
  h.U16(bits);
  if (extensible) {
    h.U16(22);    // the size of the extension
    h.U16(bits);  // valid bits: the filter's output fills the whole sample
    h.U32(channel_mask);
    h.U16(code);
    std::memcpy(h.bytes + h.size, kSubFormatTail, sizeof kSubFormatTail);
    h.size += sizeof kSubFormatTail;
  } else if (fact) {
    h.U16(0);  // no extension
  }
  if (fact) {
    h.Tag("fact");
    h.U32(4);
    h.U32(frames);
  }
  h.Tag("data");
  h.U32(data_size);
  return std::fwrite(h.bytes, h.size, 1, out) == 1;
}
