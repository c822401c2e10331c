#include "wav/wav_header.h"

#include <cstring>

#include "app/run_state.h"
#include "wav/fields.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kPcmFieldsSize = 16;
constexpr uint32_t kExtensibleSize = 40;  // the 16 PCM fields, 24 bytes of extension
constexpr uint64_t kChunkHeaderSize = 8;

// The PCM sub-format of the extensible format, as stored in the file.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool ReadTag(std::FILE* in, char (&tag)[4]) { return std::fread(tag, 4, 1, in) == 1; }

bool TagIs(const char (&tag)[4], const char* expected) {
  return std::memcmp(tag, expected, 4) == 0;
}

bool SeekTo(std::FILE* in, uint64_t offset) {
  return fseeko(in, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// The format fields at the start of the format chunk body.
void ReadPcmFields(std::FILE* in, WavHeader* header) {
  header->format_code = get_ushort(in);
  header->channels = get_ushort(in);
  header->sample_rate = get_ulong(in);
  header->byte_rate = get_ulong(in);
  header->block_align = get_ushort(in);
  header->bits_per_sample = get_ushort(in);
}

// The extensible format names its real format in a sub-format GUID at
// offset 24 of the chunk body.
bool ExtensibleIsPcm(std::FILE* in) {
  uint8_t extension[kExtensibleSize - kPcmFieldsSize];
  if (std::fread(extension, sizeof extension, 1, in) != 1) return false;
  return std::memcmp(extension + 8, kPcmSubFormat, sizeof kPcmSubFormat) == 0;
}

// Reads a format chunk whose body starts at `body` and holds `size` bytes,
// all of them inside the file.
HeaderError ReadFormatChunk(std::FILE* in, uint32_t size, WavHeader* header) {
  header->format_size = size;
  if (size < kPcmFieldsSize) return HeaderError::kShortFormatChunk;
  ReadPcmFields(in, header);
  bool pcm = header->format_code == kFormatPcm || (header->format_code == kFormatExtensible &&
                                                   size >= kExtensibleSize && ExtensibleIsPcm(in));
  if (!pcm) return HeaderError::kNotPcm;
  if (header->bits_per_sample != 8 && header->bits_per_sample != 16) {
    return HeaderError::kUnsupportedBits;
  }
  if (header->channels != 1 && header->channels != 2) return HeaderError::kUnsupportedChannels;
  return HeaderError::kNone;
}

}  // namespace

HeaderError ReadWavHeader(std::FILE* in, uint64_t file_size, WavHeader* header) {
  *header = WavHeader{};
  char riff[4], wave[4];
  if (!SeekTo(in, 0) || !ReadTag(in, riff)) return HeaderError::kNotRiffWave;
  get_ulong(in);  // the RIFF size is not needed: the walk goes by the file size
  if (!ReadTag(in, wave) || !TagIs(riff, "RIFF") || !TagIs(wave, "WAVE")) {
    return HeaderError::kNotRiffWave;
  }

  bool have_format = false;
  uint64_t chunk = 12;
  while (chunk + kChunkHeaderSize <= file_size) {
    char id[4];
    if (!SeekTo(in, chunk) || !ReadTag(in, id)) break;
    uint32_t size = get_ulong(in);
    uint64_t body = chunk + kChunkHeaderSize;
    uint64_t body_in_file = file_size - body;
    if (TagIs(id, "data")) {
      if (!have_format) return HeaderError::kNoFormatChunk;
      header->data_size = size;
      header->data_offset = body;
      header->data_available = size < body_in_file ? size : body_in_file;
      return HeaderError::kNone;
    }
    if (TagIs(id, "fmt ") && !have_format) {
      // A file that ends inside its format chunk ends before any data.
      if (size > body_in_file) return HeaderError::kNoDataChunk;
      HeaderError error = ReadFormatChunk(in, size, header);
      if (error != HeaderError::kNone) return error;
      have_format = true;
    }
    chunk = body + size + (size & 1);  // odd chunks carry a pad byte
  }
  return have_format ? HeaderError::kNoDataChunk : HeaderError::kNoFormatChunk;
}

const char* DescribeHeaderError(HeaderError error, const WavHeader& header, char* buffer,
                                int buffer_size) {
  switch (error) {
    case HeaderError::kNone:
      return "is a usable WAV file";
    case HeaderError::kNotRiffWave:
      return "is not a RIFF/WAVE file";
    case HeaderError::kNoFormatChunk:
      return "has no format chunk before its data";
    case HeaderError::kShortFormatChunk:
      std::snprintf(buffer, buffer_size,
                    "has a format chunk of %u bytes, too short for its 16 bytes of fields",
                    header.format_size);
      return buffer;
    case HeaderError::kNotPcm:
      std::snprintf(buffer, buffer_size,
                    "is not PCM (format code 0x%04X); only 8- and 16-bit PCM can be filtered",
                    header.format_code);
      return buffer;
    case HeaderError::kUnsupportedBits:
      std::snprintf(buffer, buffer_size, "has %u bits per sample; only 8 and 16 can be filtered",
                    header.bits_per_sample);
      return buffer;
    case HeaderError::kUnsupportedChannels:
      std::snprintf(buffer, buffer_size, "has %u channels; only mono and stereo can be filtered",
                    header.channels);
      return buffer;
    case HeaderError::kNoDataChunk:
      return "has no data chunk";
  }
  return "cannot be read";
}

void SetStreamDescription(const WavHeader& header) {
  mono1_stereo2 = static_cast<int16_t>(header.channels);
  samplingfreq = static_cast<int32_t>(header.sample_rate);
  Fsamp = static_cast<float>(samplingfreq);
  bytes_per_sec = static_cast<int32_t>(header.byte_rate);
  chbytes_per_sample = static_cast<int16_t>(header.block_align);
  bitlength = static_cast<int16_t>(header.bits_per_sample);
  yrng = bitlength == 16 ? 10000 : 100;
  totalbytes = header.data_size;
  bytes_per_sample = static_cast<int16_t>(bitlength / 8);
  // The frame size comes from the channels and the sample width, not from
  // the block align field; the header walk refuses every layout where it is 0.
  wavesize = totalbytes / static_cast<uint32_t>(mono1_stereo2 * bytes_per_sample);
  timelength = static_cast<float>(wavesize) / Fsamp;
}

bool WriteOutputHeader(std::FILE* out, uint32_t data_size) {
  uint32_t riff_size = data_size <= UINT32_MAX - 36 ? 36 + data_size : UINT32_MAX;
  bool ok = std::fwrite("RIFF", 4, 1, out) == 1;
  ok = put_ulong(riff_size, out) && ok;
  ok = std::fwrite("WAVEfmt ", 8, 1, out) == 1 && ok;
  ok = put_ulong(16, out) && ok;
  ok = put_ushort(kFormatPcm, out) && ok;
  ok = put_ushort(mono1_stereo2, out) && ok;
  ok = put_ulong(static_cast<uint32_t>(samplingfreq), out) && ok;
  ok = put_ulong(static_cast<uint32_t>(bytes_per_sec), out) && ok;
  ok = put_ushort(chbytes_per_sample, out) && ok;
  ok = put_ushort(bitlength, out) && ok;
  ok = std::fwrite("data", 4, 1, out) == 1 && ok;
  ok = put_ulong(data_size, out) && ok;
  return ok;
}
