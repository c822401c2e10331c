/*
 * Hands out sample bytes either straight from the input or by decoding it block by block into a
 * buffer that successive reads drain. A read may span several blocks or stop inside one, and the
 * next goes on from there.
 */
#include "wav/sample_source.h"

#include <algorithm>

#include "wav/fields.h"
#include "wav/wav_header.h"

SampleSource::SampleSource(std::FILE* in) : in_(in) {}

SampleSource::SampleSource(std::FILE* in, const BlockFormat& format, uint64_t encoded_bytes)
    : in_(in),
      decoder_(std::make_unique<BlockDecoder>(format)),
      channels_(format.channels),
      block_align_(format.block_align),
      encoded_left_(encoded_bytes),
      block_(format.block_align),
      decoded_(size_t{format.frames_per_block} * format.channels) {}

size_t SampleSource::Read(uint8_t* bytes, size_t wanted) {
  if (decoder_ == nullptr) {
    const size_t got = std::fread(bytes, 1, wanted, in_);
    taken_ += got;
    return got;
  }
  size_t given = 0;
  // Only whole 16-bit samples are given: a request for 5 bytes yields at most 4.
  while (given + 2 <= wanted) {
    // Both indexes start at 0, so the first read decodes a block.
    if (next_ == decoded_count_ && !DecodeNextBlock()) break;
    const size_t samples = std::min(decoded_count_ - next_, (wanted - given) / 2);
    for (size_t i = 0; i < samples; ++i) {
      StoreLe16(static_cast<uint16_t>(decoded_[next_ + i]), bytes + given + 2 * i);
    }
    next_ += samples;
    given += 2 * samples;
  }
  return given;
}

// The next block, read whole or, at the end of the input or of the data
// chunk, as far as it goes. False when there is none.
bool SampleSource::DecodeNextBlock() {
  if (ended_ || encoded_left_ == 0) return false;
  // With 512-byte blocks and 700 bytes left, this reads 512, then 188.
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(block_align_, encoded_left_));
  const size_t got = std::fread(block_.data(), 1, wanted, in_);
  taken_ += got;
  encoded_left_ -= got;
  // A short read still gets its bytes decoded below, but no further read follows.
  ended_ = got < wanted;
  if (got == 0 || failed()) return false;
  decoded_count_ = size_t{decoder_->Decode(block_.data(), got, decoded_.data())} * channels_;
  next_ = 0;
  return decoded_count_ > 0;
}

std::unique_ptr<SampleSource> SamplesOf(std::FILE* in, const WavHeader& header,
                                        uint64_t input_bytes) {
  // Here input_bytes goes unused, so the caller must limit what it reads.
  if (!header.block_coded) return std::make_unique<SampleSource>(in);
  return std::make_unique<SampleSource>(in, header.block_format, input_bytes);
}
