// Builds WAV files byte by byte for tests, including broken ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testwav {

std::string Le16(uint16_t value);
std::string Le32(uint32_t value);
std::string Le64(uint64_t value);

std::string Be16(uint16_t value);
std::string Be32(uint32_t value);

// The 16 bytes of PCM format fields.
std::string FormatFields(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits);
// The same big-endian, as RIFX has them.
std::string FormatFieldsBe(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits);

struct Chunk {
  std::string id;
  std::string body;
  int64_t declared_size = -1;  // the size field; -1 means the body's length
  bool pad = true;             // add the pad byte behind an odd body
};

// "RIFF" <size> "WAVE" and the chunks in order.
std::string Riff(const std::vector<Chunk>& chunks);
// "RIFX" and the same, its sizes big-endian (the bodies as given).
std::string Rifx(const std::vector<Chunk>& chunks);

// "RF64" 0xFFFFFFFF "WAVE", a ds64 chunk of the 64-bit RIFF size, `data_size`,
// `sample_count` and `table`, then the chunks in order; `tag` may be "BW64".
struct TableEntry {
  std::string id;
  uint64_t size;
};
std::string Rf64(const std::vector<Chunk>& chunks, uint64_t data_size, uint64_t sample_count = 0,
                 const std::vector<TableEntry>& table = {}, const char* tag = "RF64");

// A canonical 44-byte-header PCM file holding `samples` (interleaved).
std::string PcmWav(uint16_t channels, uint32_t rate, uint16_t bits,
                   const std::vector<int>& samples);

// Sample bytes as the file stores them: 8-bit offset by 128, wider ones
// little-endian two's complement.
std::string SampleBytes(uint16_t bits, const std::vector<int>& samples);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace testwav
