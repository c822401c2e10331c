// block_decode_tool FILE.wav
// Decodes the IMA ADPCM, Microsoft ADPCM or GSM 6.10 samples of a WAV file
// through wav/block_codecs and writes them to stdout as raw little-endian
// int16, interleaved. A refusal goes to stderr as "FILE: text", status 3
// (1 is the sanitizers').
// Finds its chunks with a walk of its own, enough for test files: the first
// "fmt " and "data" chunks, a data chunk cut short by the file's end
// taken as far as it goes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "wav/block_codecs.h"
#include "wav/fields.h"

namespace {

struct Chunks {
  const uint8_t* format = nullptr;
  size_t format_size = 0;
  const uint8_t* data = nullptr;
  size_t data_size = 0;
};

Chunks FindChunks(const std::vector<uint8_t>& file) {
  Chunks chunks;
  size_t at = 12;  // past "RIFF" <size> "WAVE"
  while (at + 8 <= file.size()) {
    const std::string id(file.begin() + at, file.begin() + at + 4);
    const size_t declared = LoadLe32(&file[at + 4]);
    const uint8_t* body = &file[at] + 8;
    const size_t size = std::min(declared, file.size() - at - 8);
    if (id == "fmt " && chunks.format == nullptr) {
      chunks.format = body;
      chunks.format_size = size;
    } else if (id == "data") {
      chunks.data = body;
      chunks.data_size = size;
      break;
    }
    at += 8 + size + (size & 1);
  }
  return chunks;
}

bool WriteSamples(const int16_t* samples, size_t count) {
  if (count == 0) return true;
  std::vector<uint8_t> bytes(2 * count);
  for (size_t i = 0; i < count; ++i) StoreLe16(static_cast<uint16_t>(samples[i]), &bytes[2 * i]);
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: block_decode_tool FILE.wav\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  const Chunks chunks = FindChunks(file);
  if (chunks.format == nullptr || chunks.format_size < 2 || chunks.data == nullptr) {
    std::fprintf(stderr, "%s: no format or data chunk\n", argv[1]);
    return 3;
  }
  BlockFormat format;
  const uint16_t code = LoadLe16(chunks.format);
  if (const char* refusal = ParseBlockFormat(code, chunks.format, chunks.format_size, &format)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], refusal);
    return 3;
  }
  const uint64_t expected = DecodedFrames(format, chunks.data_size);
  BlockDecoder decoder(format);
  std::vector<int16_t> frames(size_t{format.frames_per_block} * format.channels);
  uint64_t decoded = 0;
  for (size_t at = 0; at < chunks.data_size; at += format.block_align) {
    const size_t size = std::min<size_t>(format.block_align, chunks.data_size - at);
    const uint32_t count = decoder.Decode(chunks.data + at, size, frames.data());
    if (!WriteSamples(frames.data(), size_t{count} * format.channels)) return 4;
    decoded += count;
  }
  if (decoded != expected) {
    std::fprintf(stderr, "%s: decoded %llu frames, DecodedFrames says %llu\n", argv[1],
                 static_cast<unsigned long long>(decoded),
                 static_cast<unsigned long long>(expected));
    return 5;
  }
  return 0;
}
