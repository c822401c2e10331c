// The input WAV header walk and the 44-byte output header.
#pragma once

#include <cstdint>
#include <cstdio>

// What the header walk finds.
struct WavHeader {
  uint16_t format_code = 0;
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t byte_rate = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
  uint32_t format_size = 0;     // size of the format chunk
  uint32_t data_size = 0;       // size the data chunk declares
  uint64_t data_offset = 0;     // file offset of the first sample byte
  uint64_t data_available = 0;  // sample bytes actually in the file, at most data_size
};

enum class HeaderError {
  kNone,
  kNotRiffWave,
  kNoFormatChunk,
  kShortFormatChunk,
  kNotPcm,
  kUnsupportedBits,
  kUnsupportedChannels,
  kNoDataChunk,
};

// Walks the chunks of the `file_size` bytes of `in` up to the first sample
// byte and leaves the stream there. Chunk sizes are checked against the file
// size, never trusted. Refuses what cannot be filtered: anything but 8- or
// 16-bit PCM (format code 1, or the extensible format with the PCM
// sub-format) in one or two channels.
HeaderError ReadWavHeader(std::FILE* in, uint64_t file_size, WavHeader* header);

// The text for a refusal, to follow the file name: "is not a RIFF/WAVE file".
const char* DescribeHeaderError(HeaderError error, const WavHeader& header, char* buffer,
                                int buffer_size);

// Fills the stream description of the run state from the header.
void SetStreamDescription(const WavHeader& header);

// The 44-byte PCM header of "out.wav" from the run state, declaring
// `data_size` sample bytes. Returns false when the stream did not take it.
bool WriteOutputHeader(std::FILE* out, uint32_t data_size);
