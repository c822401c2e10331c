// Builds WAV files byte by byte for tests, including broken ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testwav {

std::string Le16(uint16_t value);
std::string Le32(uint32_t value);

// The 16 bytes of PCM format fields.
std::string FormatFields(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits);

struct Chunk {
  std::string id;
  std::string body;
  int64_t declared_size = -1;  // the size field; -1 means the body's length
  bool pad = true;             // add the pad byte behind an odd body
};

// "RIFF" <size> "WAVE" and the chunks in order.
std::string Riff(const std::vector<Chunk>& chunks);

// A canonical 44-byte-header PCM file holding `samples` (interleaved).
std::string PcmWav(uint16_t channels, uint32_t rate, uint16_t bits,
                   const std::vector<int>& samples);

// Sample bytes as the file stores them: 8-bit offset by 128, wider ones
// little-endian two's complement.
std::string SampleBytes(uint16_t bits, const std::vector<int>& samples);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace testwav
