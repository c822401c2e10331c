// Where the stream's sample bytes come from: the input as it stands, or,
// for a compressed input, the 16-bit samples its blocks decode to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "wav/block_codecs.h"

struct WavHeader;

class SampleSource {
 public:
  // Reads `in` as it stands.
  explicit SampleSource(std::FILE* in);
  // Decodes `in`'s blocks as `format` lays them out, reading no more than
  // `encoded_bytes` of them (UINT64_MAX: to the end of the input), so a
  // chunk behind the data is never taken for samples.
  SampleSource(std::FILE* in, const BlockFormat& format, uint64_t encoded_bytes);
  SampleSource(const SampleSource&) = delete;
  SampleSource& operator=(const SampleSource&) = delete;

  // Up to `wanted` sample bytes, 16-bit little-endian for a compressed
  // input; fewer only at the end of the input or when a read failed.
  size_t Read(uint8_t* bytes, size_t wanted);
  bool failed() const { return std::ferror(in_) != 0; }
  // The input's bytes taken: for a compressed input the encoded bytes.
  uint64_t bytes_taken() const { return taken_; }

 private:
  bool DecodeNextBlock();

  std::FILE* in_;
  uint64_t taken_ = 0;
  // A compressed input's decoder, the bytes of its current block and the
  // samples they decoded to, from `next_` on not yet handed out.
  std::unique_ptr<BlockDecoder> decoder_;
  int channels_ = 0;
  uint32_t block_align_ = 0;
  uint64_t encoded_left_ = 0;
  std::vector<uint8_t> block_;
  std::vector<int16_t> decoded_;
  size_t decoded_count_ = 0, next_ = 0;
  bool ended_ = false;
};

// The source of the samples of `in`, which stands at the first sample byte
// of the data chunk `header` describes: a compressed input's blocks are
// read no further than `input_bytes` (UINT64_MAX: to the end of the input).
std::unique_ptr<SampleSource> SamplesOf(std::FILE* in, const WavHeader& header,
                                        uint64_t input_bytes);
