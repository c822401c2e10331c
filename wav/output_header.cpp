#include "wav/output_header.h"

#include <cstring>

#include "app/run_state.h"
#include "wav/encodings.h"
#include "wav/fields.h"
#include "wav/riff_layout.h"

bool PlainOutputHeader(SampleEncoding encoding, int channels) {
  return FactsOf(encoding).plain_header && channels <= 2;
}

bool PlainOutputHeader() { return PlainOutputHeader(sample_encoding, mono1_stereo2); }

bool PlainOutputHeader(const WavHeader& header) {
  return PlainOutputHeader(header.encoding, header.channels);
}

uint64_t PadBytes(uint64_t data_size, bool chunks_follow) {
  if ((PlainOutputHeader() && !chunks_follow) || data_size == kUnknownSize) return 0;
  return data_size & 1;
}

namespace {

// Builds a header in memory, field by field, in the file's byte order.
struct HeaderBytes {
  explicit HeaderBytes(ByteOrder file_order) : order(file_order) {}
  ByteOrder order;
  uint8_t bytes[128];
  int size = 0;
  void Tag(const char* tag) {
    std::memcpy(bytes + size, tag, 4);
    size += 4;
  }
  void U16(uint16_t value) {
    Store16(value, order, bytes + size);
    size += 2;
  }
  void U32(uint32_t value) {
    Store32(value, order, bytes + size);
    size += 4;
  }
  void U64(uint64_t value) {
    U32(static_cast<uint32_t>(value));
    U32(static_cast<uint32_t>(value >> 32));
  }
};

}  // namespace

bool WriteOutputHeader(std::FILE* out, uint64_t data_size, bool reserve_ds64, KeptChunks* kept) {
  // The plain header is the 44 bytes of an 8- or 16-bit mono or stereo
  // file: PCM, the bits per sample as the input declared them, no pad byte
  // counted (unless kept chunks follow the data), so such an out.wav stays
  // byte for byte what earlier versions wrote. Its block align and byte rate follow from
  // the samples written, whatever the input declared there; for every input
  // whose fields agree they are its own.
  const bool plain = PlainOutputHeader();
  const uint16_t code = plain ? kFormatPcm : FactsOf(sample_encoding).format_code;
  // A RIFX file goes without the extensible format: libsndfile does not
  // read its sub-format GUID as sox writes it there, nor sox the one
  // libsndfile reads.
  const bool big_endian = byte_order == ByteOrder::kBigEndian;
  const bool extensible = !plain && !big_endian && (extensible_format || mono1_stereo2 > 2);
  const bool fact = code != kFormatPcm;
  const uint16_t block = static_cast<uint16_t>(mono1_stereo2 * bytes_per_sample);
  const uint16_t bits =
      plain ? static_cast<uint16_t>(bitlength) : static_cast<uint16_t>(8 * bytes_per_sample);
  const bool unknown = data_size == kUnknownSize;
  const uint64_t pad = PadBytes(data_size, kept != nullptr && kept->AnyAfterData());
  const uint32_t format_size = extensible ? kExtensibleSize : fact ? 18 : kPcmFieldsSize;
  const uint32_t header_size = kRiffHeaderSize + kChunkHeaderSize + format_size + (fact ? 12 : 0) +
                               kChunkHeaderSize + (reserve_ds64 ? kChunkHeaderSize + kDs64Size : 0);
  const uint64_t riff_size =
      uint64_t{header_size} - 8 + data_size + pad + (kept != nullptr ? kept->Bytes() : 0);
  // Sizes past 32 bits go into the ds64 chunk, in the place reserved for it.
  const bool rf64 = reserve_ds64 && !unknown && riff_size >= kRf64Size32;
  const auto size32 = [&](uint64_t size) {
    return rf64 || unknown || size >= kRf64Size32 ? kRf64Size32 : static_cast<uint32_t>(size);
  };
  const uint64_t frames = unknown ? kUnknownSize : data_size / block;

  HeaderBytes h(byte_order);
  h.Tag(rf64 ? "RF64" : big_endian ? "RIFX" : "RIFF");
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
  const int before_data = h.size;
  h.Tag("data");
  h.U32(size32(data_size));
  if (kept == nullptr) return std::fwrite(h.bytes, h.size, 1, out) == 1;
  return std::fwrite(h.bytes, before_data, 1, out) == 1 && kept->WriteBeforeData(out) &&
         std::fwrite(h.bytes + before_data, kChunkHeaderSize, 1, out) == 1;
}
