#include "wav/wav_header.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "wav/encodings.h"
#include "wav/fields.h"
#include "wav/kept_chunks.h"
#include "wav/riff_layout.h"

namespace {

// The bytes of a format chunk read: the extensible format's 40, and the
// compressed formats' extensions (an ADPCM coefficient table).
constexpr uint32_t kFormatBodyRead = 2048;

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

// Reads a format chunk of `size` bytes, the stream at its body.
HeaderError ReadFormatChunk(std::FILE* in, uint64_t size, WavHeader* h) {
  h->format_size = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
  if (size < kPcmFieldsSize) return HeaderError::kShortFormatChunk;
  uint8_t body[kFormatBodyRead] = {};
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, kFormatBodyRead));
  if (std::fread(body, wanted, 1, in) != 1) return HeaderError::kNoDataChunk;
  const ByteOrder order = h->byte_order;
  h->format_code = Load16(body, order);
  h->channels = Load16(body + 2, order);
  h->sample_rate = Load32(body + 4, order);
  h->byte_rate = Load32(body + 8, order);
  h->block_align = Load16(body + 12, order);
  h->bits_per_sample = Load16(body + 14, order);

  uint16_t code = h->format_code;
  if (code == kFormatExtensible) {
    if (size < kExtensibleSize) return HeaderError::kShortFormatChunk;
    h->extensible = true;
    h->channel_mask = Load32(body + 20, order);
    // sox's RIFX stores the code as a 16-bit field and the rest as RIFF has it.
    h->sub_format = Load16(body + 24, order);
    if (std::memcmp(body + 26, kSubFormatTail, sizeof kSubFormatTail) != 0) {
      return HeaderError::kUnknownSubFormat;
    }
    code = h->sub_format;
  }
  if (BlockCodecOf(code) != nullptr) {
    if (order == ByteOrder::kBigEndian) return HeaderError::kBigEndian;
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

// Sizes no input can hold: a chunk that declares one ends the walk before
// its skip wraps around.
constexpr uint64_t kMaxChunkSize = uint64_t{1} << 62;

HeaderError WalkChunks(std::FILE* in, uint64_t size, WavHeader* header, KeptChunks* kept) {
  const bool seekable = size != kUnknownSize;
  uint8_t riff[kRiffHeaderSize];
  if (seekable && fseeko(in, 0, SEEK_SET) != 0) return HeaderError::kNotRiffWave;
  const size_t got = std::fread(riff, 1, sizeof riff, in);
  // The walk goes by the input's own size, not by the RIFF size.
  const bool wave = got == sizeof riff && TagIs(riff + 8, "WAVE");
  const bool rifx = wave && TagIs(riff, "RIFX");
  const ByteOrder order = rifx ? ByteOrder::kBigEndian : ByteOrder::kLittleEndian;
  header->byte_order = order;
  if (kept != nullptr) kept->SetByteOrder(order);
  header->rf64 = wave && (TagIs(riff, "RF64") || TagIs(riff, "BW64"));
  if (!wave || !(header->rf64 || rifx || TagIs(riff, "RIFF"))) {
    header->other_format = RecognizeFormat(riff, got);
    return HeaderError::kNotRiffWave;
  }

  bool have_format = false;
  Ds64 ds64;
  uint64_t chunk = kRiffHeaderSize;  // offset of the chunk header about to be read
  while (!seekable || chunk + kChunkHeaderSize <= size) {
    uint8_t chunk_header[kChunkHeaderSize];
    if (std::fread(chunk_header, sizeof chunk_header, 1, in) != 1) break;
    const uint32_t size32 = Load32(chunk_header + 4, order);
    const uint64_t chunk_size = ds64.SizeOf(chunk_header, size32);
    const uint64_t body = chunk + kChunkHeaderSize;
    const uint64_t body_in_input = seekable ? size - body : kUnknownSize;
    if (TagIs(chunk_header, "data")) {
      if (!have_format) return HeaderError::kNoFormatChunk;
      header->data_size = chunk_size;
      header->data_size_from_ds64 = ds64.present && size32 == kRf64Size32;
      header->data_offset = body;
      header->riff_size = ds64.present ? ds64.riff_size : Load32(riff + 4, order);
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
    const bool passed = kept != nullptr && skipped == 0
                            ? kept->PassChunkBeforeData(chunk_header, body, chunk_size)
                            : Skip(in, skip - skipped, seekable);
    if (!passed) break;
    chunk = body + skip;
  }
  return have_format ? HeaderError::kNoDataChunk : HeaderError::kNoFormatChunk;
}

}  // namespace

// The first row of a format code's family, null for a code of no row.
const EncodingFacts* FamilyOf(uint16_t code) {
  for (const EncodingFacts& row : kEncodingRows) {
    if (row.format_code == code) return &row;
  }
  return nullptr;
}

uint32_t HighestSampleRate(const WavHeader& h) {
  const uint32_t frame_bytes = h.channels * FactsOf(h.encoding).sample_bytes;
  return std::min<uint32_t>(INT32_MAX, UINT32_MAX / frame_bytes);
}

HeaderError ReadWavHeader(std::FILE* in, uint64_t size, WavHeader* header, KeptChunks* kept) {
  *header = WavHeader{};
  const HeaderError error = WalkChunks(in, size, header, kept);
  // A read that failed looks like the end of the input to the walk.
  if (error != HeaderError::kNone && std::ferror(in)) {
    header->read_errno = errno;
    return HeaderError::kReadFailed;
  }
  return error;
}
