// Fuzz target: the block decoders on any format chunk and any blocks. The
// input is a byte choosing the format code (IMA ADPCM, Microsoft ADPCM, GSM
// 6.10, in turn), the format chunk body's size (little-endian, 2 bytes), the
// body, and the data chunk's bytes. Each block is decoded from a buffer of
// exactly its size, so that a read past it is a finding; the frames decoded
// must add up to DecodedFrames.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "wav/block_codecs.h"
#include "wav/fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint16_t format_code = kBlockCodecRows[data[0] % std::size(kBlockCodecRows)].format_code;
  const size_t body_size = LoadLe16(data + 1);
  if (size - 3 < body_size) return 0;
  const std::vector<uint8_t> body(data + 3, data + 3 + body_size);
  BlockFormat format;
  if (ParseBlockFormat(format_code, body.data(), body.size(), &format) != nullptr) return 0;
  const uint8_t* blocks = data + 3 + body_size;
  const size_t data_bytes = size - 3 - body_size;
  BlockDecoder decoder(format);
  std::vector<int16_t> frames(size_t{format.frames_per_block} * format.channels);
  uint64_t decoded = 0;
  for (size_t at = 0; at < data_bytes; at += format.block_align) {
    const std::vector<uint8_t> block(
        blocks + at, blocks + std::min<size_t>(data_bytes, at + format.block_align));
    decoded += decoder.Decode(block.data(), block.size(), frames.data());
  }
  if (decoded != DecodedFrames(format, data_bytes)) std::abort();
  return 0;
}
