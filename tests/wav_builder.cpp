#include "tests/wav_builder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testwav {

std::string Le16(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Le32(uint32_t value) {
  return Le16(static_cast<uint16_t>(value)) + Le16(static_cast<uint16_t>(value >> 16));
}

std::string FormatFields(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint16_t block = static_cast<uint16_t>(channels * (bits / 8));
  return Le16(code) + Le16(channels) + Le32(rate) + Le32(rate * block) + Le16(block) + Le16(bits);
}

std::string Riff(const std::vector<Chunk>& chunks) {
  std::string body = "WAVE";
  for (const Chunk& chunk : chunks) {
    const uint32_t size = chunk.declared_size < 0 ? static_cast<uint32_t>(chunk.body.size())
                                                  : static_cast<uint32_t>(chunk.declared_size);
    body += chunk.id + Le32(size) + chunk.body;
    if (chunk.pad && chunk.body.size() % 2 == 1) body += '\0';
  }
  return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

std::string SampleBytes(uint16_t bits, const std::vector<int>& samples) {
  std::string bytes;
  for (int sample : samples) {
    if (bits == 8) {
      bytes += static_cast<char>((sample + 128) & 0xFF);
    } else {
      bytes += Le32(static_cast<uint32_t>(sample)).substr(0, bits / 8);
    }
  }
  return bytes;
}

std::string PcmWav(uint16_t channels, uint32_t rate, uint16_t bits,
                   const std::vector<int>& samples) {
  return Riff(
      {{"fmt ", FormatFields(1, channels, rate, bits)}, {"data", SampleBytes(bits, samples)}});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace testwav
