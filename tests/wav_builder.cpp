/*
 * Assembles WAV files as byte strings and moves them to and from disk. The 16-bit writers are the
 * base of the wider ones, and RiffOf takes one of the 32-bit writers to share its chunk layout
 * between RIFF and RIFX. Rf64 first builds an ordinary RIFF file, then overwrites its opening
 * bytes and the size inside ds64. Declared sizes are written as given, which is how damaged files
 * are made.
 */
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

std::string Le64(uint64_t value) {
  return Le32(static_cast<uint32_t>(value)) + Le32(static_cast<uint32_t>(value >> 32));
}

std::string Be16(uint16_t value) {
  return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string Be32(uint32_t value) {
  return Be16(static_cast<uint16_t>(value >> 16)) + Be16(static_cast<uint16_t>(value));
}

std::string FormatFields(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits) {
  // The division rounds down: 12 bits count as one byte a sample, and 4 bits give a block of 0.
  const uint16_t block = static_cast<uint16_t>(channels * (bits / 8));
  // The byte rate is taken modulo 2^32: 67108864 frames of 64 bytes come out as 0.
  return Le16(code) + Le16(channels) + Le32(rate) + Le32(rate * block) + Le16(block) + Le16(bits);
}

std::string FormatFieldsBe(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint16_t block = static_cast<uint16_t>(channels * (bits / 8));
  return Be16(code) + Be16(channels) + Be32(rate) + Be32(rate * block) + Be16(block) + Be16(bits);
}

namespace {

std::string RiffOf(const char* tag, const std::vector<Chunk>& chunks,
                   std::string (*size_field)(uint32_t)) {
  std::string body = "WAVE";
  for (const Chunk& chunk : chunks) {
    const uint32_t size = chunk.declared_size < 0 ? static_cast<uint32_t>(chunk.body.size())
                                                  : static_cast<uint32_t>(chunk.declared_size);
    body += chunk.id + size_field(size) + chunk.body;
    // Padding follows the real body length, whatever size is declared, and the chunk's own size
    // field leaves it out.
    if (chunk.pad && chunk.body.size() % 2 == 1) body += '\0';
  }
  // The outer size counts from "WAVE" on, without the 8 bytes of tag and size.
  return tag + size_field(static_cast<uint32_t>(body.size())) + body;
}

}  // namespace

std::string Riff(const std::vector<Chunk>& chunks) { return RiffOf("RIFF", chunks, Le32); }

std::string Rifx(const std::vector<Chunk>& chunks) { return RiffOf("RIFX", chunks, Be32); }

std::string Rf64(const std::vector<Chunk>& chunks, uint64_t data_size, uint64_t sample_count,
                 const std::vector<TableEntry>& table, const char* tag) {
  std::string ds64 =
      Le64(0) + Le64(data_size) + Le64(sample_count) + Le32(static_cast<uint32_t>(table.size()));
  for (const TableEntry& entry : table) ds64 += entry.id + Le64(entry.size);
  std::vector<Chunk> all = {{"ds64", ds64}};
  all.insert(all.end(), chunks.begin(), chunks.end());
  std::string file = Riff(all);
  const std::string riff_size = Le64(file.size() - 8);
  file.replace(0, 8, std::string(tag) + Le32(0xFFFFFFFF));
  // The ds64 body starts at 20: 12 bytes of file header and 8 of chunk header.
  file.replace(20, 8, riff_size);
  return file;
}

std::string SampleBytes(uint16_t bits, const std::vector<int>& samples) {
  std::string bytes;
  for (int sample : samples) {
    if (bits == 8) {
      // The offset makes -128 the byte 0, 0 the byte 128 and 127 the byte 255.
      bytes += static_cast<char>((sample + 128) & 0xFF);
    } else {
      // The low bytes come first, so cutting the string keeps them: -3 in 24 bits is FD FF FF.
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
  // A failed open leaves the stream in error too, so one check covers opening and writing.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace testwav
