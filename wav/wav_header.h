// The input WAV header walk and the header of "out.wav".
#pragma once

#include <cstdint>
#include <cstdio>

#include "wav/block_codecs.h"
#include "wav/other_formats.h"
#include "wav/sample_encoding.h"
#include "wav/stream.h"

constexpr int kMaxChannels = 2 * kMaxChannelPairs;

// Stands for the size of an input whose size is not known (a pipe).
constexpr uint64_t kUnknownSize = UINT64_MAX;

// What the header walk finds.
struct WavHeader {
  uint16_t format_code = 0;  // as stored: 0xFFFE for the extensible format
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t byte_rate = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
  uint32_t format_size = 0;  // size of the format chunk
  // The extensible format's fields; sub_format is its sub-format's code.
  bool extensible = false;
  uint16_t sub_format = 0;
  uint32_t channel_mask = 0;
  // How the samples are stored; valid when the walk succeeds. A compressed
  // input has its blocks' layout here and the encoding it decodes to, 16-bit PCM.
  SampleEncoding encoding = SampleEncoding::kPcm16;
  bool block_coded = false;
  BlockFormat block_format;
  bool rf64 = false;         // RF64 or BW64: 64-bit sizes in a ds64 chunk
  uint64_t data_size = 0;    // size the data chunk declares (an RF64 file's ds64)
  uint64_t data_offset = 0;  // offset of the first sample byte from the start of the input
  // Sample bytes in the input: at most data_size (a stream: data_size), or
  // all that follow where the samples run to the end (a stream: kUnknownSize).
  uint64_t data_available = 0;
  // A data size that is a placeholder a writer that could not seek back
  // left (0, 0x7FFFF000 cut to whole blocks, 0xFFFFFFFF; an RF64 one's 0 or
  // 2^64 - 1), with nothing said to follow it: the samples run to the end
  // of the input, however long (a file's data size of 0 means no samples).
  bool to_end_of_input = false;
  // The bytes a file holds after a data chunk that declares 0, with nothing
  // said to follow: maybe samples a writer could not size.
  uint64_t unread_bytes = 0;
  int read_errno = 0;                             // why a read failed (kReadFailed)
  char refusal[kRefusalSize] = {};                // why its blocks cannot be decoded (kUndecodable)
  OtherFormat other_format = OtherFormat::kRiff;  // what a file that is not RIFF/WAVE is
};

enum class HeaderError {
  kNone,
  kNotRiffWave,
  kBigEndian,  // RIFX
  kNoFormatChunk,
  kShortFormatChunk,
  kUnknownSubFormat,  // extensible, with a sub-format GUID of no known family
  kCompressed,        // a format code other than PCM, float, u-law, A-law and the block codecs
  kUndecodable,       // a block codec's format chunk it cannot decode
  kUnsupportedBits,
  kUnsupportedChannels,
  kNoSampleRate,
  kSampleRateTooHigh,  // above 2^31 - 1, or its byte rate beyond 32 bits
  kNoDataChunk,
  kReadFailed,  // a read failed before the end of the input
};

// Walks the chunks of `in` up to the first sample byte and leaves the
// stream there. `size` is the input's size, or kUnknownSize for a stream
// that can only be read forward: chunks are then skipped by reading.
// Chunk sizes are checked against a known size, never trusted. Refuses what
// cannot be filtered.
HeaderError ReadWavHeader(std::FILE* in, uint64_t size, WavHeader* header);

// The text for a refusal, to follow "<path>: ": "is not a RIFF/WAVE file".
const char* DescribeHeaderError(HeaderError error, const WavHeader& header, const char* path,
                                char* buffer, int buffer_size);

// Fills the stream description of the run state from the header.
void SetStreamDescription(const WavHeader& header);

// The header of "out.wav" from the run state, declaring `data_size` sample
// bytes (kUnknownSize: not known when the header goes out, which declares
// 0xFFFFFFFF then, as a writer that cannot seek back does). An 8- or 16-bit
// PCM file of one or two channels gets the plain 44-byte PCM header with
// the input's fields; any other keeps its encoding: a format chunk with its
// format code, a fact chunk for non-PCM samples, and the extensible format
// when the input had it or has more than two channels. With `reserve_ds64`
// a 36-byte JUNK chunk follows the RIFF header; where the sizes do not fit
// 32 bits the header is RF64's, with the ds64 chunk in the JUNK chunk's
// place, so the samples stay where they are whichever it becomes. Returns
// false when the stream did not take it.
bool WriteOutputHeader(std::FILE* out, uint64_t data_size, bool reserve_ds64 = false);

// The largest data size a RIFF header declares whatever its chunks; a
// larger one needs the room for a ds64 chunk.
constexpr uint64_t kMaxRiffDataSize = 0xFFFFFFFFu - 256;

// Whether "out.wav" gets the plain 44-byte header, whose data chunk, as it
// always was, declares the input's data size and goes without a pad byte.
bool PlainOutputHeader();
