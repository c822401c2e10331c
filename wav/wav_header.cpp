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
// An RF64 file's ds64 chunk: the RIFF, data and sample-count sizes in 64
// bits and the length of its table; the 32-bit fields they stand for hold
// kRf64Size32.
constexpr uint32_t kDs64Size = 28;
constexpr uint32_t kRf64Size32 = 0xFFFFFFFF;
// The bytes of a format chunk read: the extensible format's 40, and the
// compressed formats' extensions (an ADPCM coefficient table).
constexpr uint32_t kFormatBodyRead = 2048;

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
HeaderError ReadFormatChunk(std::FILE* in, uint64_t size, WavHeader* h) {
  h->format_size = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
  if (size < kPcmFieldsSize) return HeaderError::kShortFormatChunk;
  uint8_t body[kFormatBodyRead] = {};
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, kFormatBodyRead));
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
  if (BlockCodecOf(code) != nullptr) {
    if (const char* refusal = ParseBlockFormat(code, body, wanted, &h->block_format)) {
      std::snprintf(h->refusal, sizeof h->refusal, "%s", refusal);
      return HeaderError::kUndecodable;
    }
    h->block_coded = true;
    h->encoding = SampleEncoding::kPcm16;
  } else {
    const HeaderError error = EncodingOf(code, *h, &h->encoding);
    if (error != HeaderError::kNone) return error;
  }
  if (h->channels < 1 || h->channels > kMaxChannels) return HeaderError::kUnsupportedChannels;
  if (h->sample_rate == 0) return HeaderError::kNoSampleRate;
  if (h->sample_rate > HighestSampleRate(*h)) return HeaderError::kSampleRateTooHigh;
  return HeaderError::kNone;
}

// The names of the compressed encodings users meet most.
const char* CompressedName(uint16_t code) {
  switch (code) {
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

// An RF64 file's 64-bit sizes, from its ds64 chunk: the RIFF size, the data
// chunk's, and those of other chunks its table lists (its sample count, a
// fact chunk's, is not needed). The 32-bit field of each such chunk holds
// 0xFFFFFFFF.
struct Ds64 {
  static constexpr int kMaxTable = 16;  // entries kept; files have none or a few
  bool present = false;
  uint64_t riff_size = 0;
  uint64_t data_size = 0;
  int table_length = 0;
  uint8_t table_tags[kMaxTable][4];
  uint64_t table_sizes[kMaxTable];

  // The size of the chunk `tag` whose 32-bit size is `size32`.
  uint64_t SizeOf(const uint8_t* tag, uint32_t size32) const {
    if (!present || size32 != kRf64Size32) return size32;
    if (TagIs(tag, "data")) return data_size;
    for (int i = 0; i < table_length; ++i) {
      if (std::memcmp(table_tags[i], tag, 4) == 0) return table_sizes[i];
    }
    return size32;
  }
};

// Reads a ds64 chunk of `size` bytes, the stream at its body. One too short
// for its sizes and table length counts as absent. Returns the bytes read,
// or -1 when the input ended first.
int64_t ReadDs64(std::FILE* in, uint64_t size, Ds64* ds64) {
  uint8_t body[kDs64Size + Ds64::kMaxTable * 12] = {};
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, sizeof body));
  if (std::fread(body, 1, wanted, in) != wanted) return -1;
  if (wanted < kDs64Size) return static_cast<int64_t>(wanted);
  ds64->present = true;
  ds64->riff_size = LoadLe64(body);
  ds64->data_size = LoadLe64(body + 8);  // the sample count follows
  const uint32_t listed = LoadLe32(body + 24);
  ds64->table_length = static_cast<int>(std::min<uint64_t>(listed, (wanted - kDs64Size) / 12));
  for (int i = 0; i < ds64->table_length; ++i) {
    const uint8_t* entry = body + kDs64Size + 12 * i;
    std::memcpy(ds64->table_tags[i], entry, 4);
    ds64->table_sizes[i] = LoadLe64(entry + 4);
  }
  return static_cast<int64_t>(wanted);
}

// Whether a data size is what a writer that could not seek back leaves in
// place of the real one. sox leaves 0x7FFFF000 cut to whole blocks, ffmpeg
// 0xFFFFFFFF (an RF64 file: 0 in its ds64 chunk).
bool IsPlaceholderSize(uint64_t size, const WavHeader& h, bool from_ds64) {
  if (from_ds64) return size == 0 || size == UINT64_MAX;
  const auto sox_placeholder = [](uint64_t block) {
    return block == 0 ? 0x7FFFF000 : 0x7FFFF000 - 0x7FFFF000 % block;
  };
  const uint64_t frame_bytes = uint64_t{h.channels} * FactsOf(h.encoding).sample_bytes;
  return size == 0 || size == 0xFFFFFFFF || size == sox_placeholder(h.block_align) ||
         size == sox_placeholder(frame_bytes);
}

// Whether the RIFF size says nothing follows the data chunk: unknown too
// (0, 0xFFFFFFFF), or ending with the data, as the writers of placeholder
// sizes leave it. A data chunk whose size is a placeholder and that chunks
// follow is taken at its word: 0 is an empty chunk.
bool NothingFollowsTheData(uint64_t riff_size, uint64_t data_offset, uint64_t data_size) {
  if (riff_size == 0 || riff_size == kRf64Size32 || riff_size == UINT64_MAX) return true;
  const uint64_t before_data = data_offset - 8;  // the RIFF size counts from behind its field
  if (riff_size <= before_data) return true;
  const uint64_t counted = riff_size - before_data;  // what it counts from the first sample on
  return counted <= data_size || counted - data_size == 1;  // a pad byte
}

// Whether a data chunk of `size` declared bytes holds a placeholder: its
// size is one and nothing is said to follow it.
bool IsUnsized(uint64_t size, uint64_t riff_size, uint64_t data_offset, const WavHeader& h,
               bool from_ds64) {
  return IsPlaceholderSize(size, h, from_ds64) &&
         NothingFollowsTheData(riff_size, data_offset, size);
}

// Sizes no input can hold: a chunk that declares one ends the walk before
// its skip wraps around.
constexpr uint64_t kMaxChunkSize = uint64_t{1} << 62;

HeaderError WalkChunks(std::FILE* in, uint64_t size, WavHeader* header) {
  const bool seekable = size != kUnknownSize;
  uint8_t riff[kRiffHeaderSize];
  if (seekable && fseeko(in, 0, SEEK_SET) != 0) return HeaderError::kNotRiffWave;
  const size_t got = std::fread(riff, 1, sizeof riff, in);
  // The RIFF size is not needed: the walk goes by the input's own size.
  const bool wave = got == sizeof riff && TagIs(riff + 8, "WAVE");
  if (wave && TagIs(riff, "RIFX")) return HeaderError::kBigEndian;
  header->rf64 = wave && (TagIs(riff, "RF64") || TagIs(riff, "BW64"));
  if (!wave || !(header->rf64 || TagIs(riff, "RIFF"))) {
    header->other_format = RecognizeFormat(riff, got);
    return HeaderError::kNotRiffWave;
  }

  bool have_format = false;
  Ds64 ds64;
  uint64_t chunk = kRiffHeaderSize;  // offset of the chunk header about to be read
  while (!seekable || chunk + kChunkHeaderSize <= size) {
    uint8_t chunk_header[kChunkHeaderSize];
    if (std::fread(chunk_header, sizeof chunk_header, 1, in) != 1) break;
    const uint64_t chunk_size = ds64.SizeOf(chunk_header, LoadLe32(chunk_header + 4));
    const uint64_t body = chunk + kChunkHeaderSize;
    const uint64_t body_in_input = seekable ? size - body : kUnknownSize;
    if (TagIs(chunk_header, "data")) {
      if (!have_format) return HeaderError::kNoFormatChunk;
      header->data_size = chunk_size;
      header->data_offset = body;
      const uint64_t riff_size = ds64.present ? ds64.riff_size : LoadLe32(riff + 4);
      const bool from_ds64 = ds64.present && LoadLe32(chunk_header + 4) == kRf64Size32;
      // An unsized chunk runs to the end of a stream, and of a file too but
      // for a 32-bit size of 0, which sox and libsndfile read as no samples.
      const bool unsized = IsUnsized(chunk_size, riff_size, body, *header, from_ds64);
      header->to_end_of_input = unsized && (!seekable || chunk_size != 0 || from_ds64);
      header->data_available =
          header->to_end_of_input ? body_in_input : std::min(chunk_size, body_in_input);
      if (unsized && !header->to_end_of_input) header->unread_bytes = body_in_input;
      return HeaderError::kNone;
    }
    if (chunk_size > kMaxChunkSize) break;
    const uint64_t skip = chunk_size + (chunk_size & 1);  // odd chunks carry a pad byte
    uint64_t skipped = 0;
    if (TagIs(chunk_header, "ds64") && header->rf64 && chunk == kRiffHeaderSize) {
      const int64_t read = ReadDs64(in, std::min(chunk_size, body_in_input), &ds64);
      if (read < 0) break;
      skipped = static_cast<uint64_t>(read);
    } else if (TagIs(chunk_header, "fmt ") && !have_format) {
      // An input that ends inside its format chunk ends before any data.
      if (chunk_size > body_in_input) return HeaderError::kNoDataChunk;
      const HeaderError error = ReadFormatChunk(in, chunk_size, header);
      if (error != HeaderError::kNone) return error;
      have_format = true;
      skipped = std::min<uint64_t>(chunk_size, kFormatBodyRead);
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
  if (header.block_coded) {
    // The stream as it decodes, 16-bit PCM.
    bitlength = 16;
    chbytes_per_sample = static_cast<int16_t>(header.channels * bytes_per_sample);
    // The 32-bit pattern of the byte rate, which the walk checked fits 32 bits.
    bytes_per_sec = static_cast<int32_t>(static_cast<uint32_t>(samplingfreq) *
                                         static_cast<uint32_t>(chbytes_per_sample));
    // At most 2^64 - 1: a hostile size saturates rather than wrapping to a small one.
    const uint64_t frames = DecodedFrames(header.block_format, header.data_size);
    totalbytes = frames > UINT64_MAX / uint64_t(chbytes_per_sample)
                     ? UINT64_MAX
                     : frames * uint64_t(chbytes_per_sample);
  }
  // The frame size comes from the channels and the sample width, not from
  // the block align field; the header walk refuses every layout where it is 0.
  wavesize = totalbytes / static_cast<uint64_t>(mono1_stereo2 * bytes_per_sample);
  timelength = static_cast<float>(wavesize) / Fsamp;
}

bool PlainOutputHeader() { return FactsOf(sample_encoding).plain_header && mono1_stereo2 <= 2; }

namespace {

// Builds a header in memory, field by field.
struct HeaderBytes {
  uint8_t bytes[128];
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
  void U64(uint64_t value) {
    U32(static_cast<uint32_t>(value));
    U32(static_cast<uint32_t>(value >> 32));
  }
};

}  // namespace

bool WriteOutputHeader(std::FILE* out, uint64_t data_size, bool reserve_ds64) {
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
  // No output holds 2^63 bytes: a size beyond is declared unknown, before
  // the RIFF size could wrap around.
  const bool unknown = data_size > UINT64_MAX / 2;
  const uint64_t pad = plain || unknown ? 0 : data_size & 1;
  const uint32_t format_size = extensible ? kExtensibleSize : fact ? 18 : kPcmFieldsSize;
  const uint32_t header_size = kRiffHeaderSize + kChunkHeaderSize + format_size + (fact ? 12 : 0) +
                               kChunkHeaderSize + (reserve_ds64 ? kChunkHeaderSize + kDs64Size : 0);
  const uint64_t riff_size = uint64_t{header_size} - 8 + data_size + pad;
  // Sizes past 32 bits go into the ds64 chunk, in the place reserved for it.
  const bool rf64 = reserve_ds64 && !unknown && riff_size >= kRf64Size32;
  const auto size32 = [&](uint64_t size) {
    return rf64 || unknown || size >= kRf64Size32 ? kRf64Size32 : static_cast<uint32_t>(size);
  };
  const uint64_t frames = unknown ? kUnknownSize : data_size / block;

  HeaderBytes h;
  h.Tag(rf64 ? "RF64" : "RIFF");
  h.U32(size32(riff_size));
  h.Tag("WAVE");
  if (reserve_ds64) {
    h.Tag(rf64 ? "ds64" : "JUNK");
    h.U32(kDs64Size);
    h.U64(rf64 ? riff_size : 0);
    h.U64(rf64 ? data_size : 0);
    h.U64(rf64 ? frames : 0);
    h.U32(0);  // no table: no other chunk needs 64 bits
  }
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
    h.U32(size32(frames));
  }
  h.Tag("data");
  h.U32(size32(data_size));
  return std::fwrite(h.bytes, h.size, 1, out) == 1;
}
