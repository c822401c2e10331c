// The header of "out.wav".
#pragma once

#include <cstdint>
#include <cstdio>

#include "wav/kept_chunks.h"
#include "wav/wav_header.h"

// The header of "out.wav" from the run state, declaring `data_size` sample
// bytes, less than 2^63 (kUnknownSize: not known when the header goes out, which declares
// 0xFFFFFFFF then, as a writer that cannot seek back does). An 8- or 16-bit
// PCM file of one or two channels gets the plain 44-byte PCM header with
// the input's fields; any other keeps its encoding: a format chunk with its
// format code, a fact chunk for non-PCM samples, and the extensible format
// when the input had it or has more than two channels (but in RIFX, which
// is written big-endian as the input was). With `reserve_ds64`
// a 36-byte JUNK chunk follows the RIFF header; where the sizes do not fit
// 32 bits the header is RF64's, with the ds64 chunk in the JUNK chunk's
// place, so the samples stay where they are whichever it becomes. The RIFF
// size counts the chunks `kept` carries, and those it keeps before the data
// are written between the format chunk and the data chunk. Returns false
// when the stream did not take it.
bool WriteOutputHeader(std::FILE* out, uint64_t data_size, bool reserve_ds64 = false,
                       KeptChunks* kept = nullptr);

// The largest data size a RIFF header declares whatever its chunks; a
// larger one needs the room for a ds64 chunk.
constexpr uint64_t kMaxRiffDataSize = 0xFFFFFFFFu - 256;

// Whether "out.wav" gets the plain 44-byte header, whose data chunk
// declares the input's data size and goes without a pad byte, so that an
// 8- or 16-bit mono or stereo out.wav stays byte for byte what earlier
// versions wrote.
bool PlainOutputHeader();
// The same for the stream a header describes.
bool PlainOutputHeader(const WavHeader& header);

// The pad byte an odd data chunk carries: none in the plain header (which
// stays as earlier versions wrote it) unless chunks follow the data, nor
// where the size is not known.
uint64_t PadBytes(uint64_t data_size, bool chunks_follow = false);
