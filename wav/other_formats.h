// Files given as WAV files that are something else, told apart by their
// first bytes, and the command that converts each into a WAV file.
#pragma once

#include <cstddef>
#include <cstdint>

enum class OtherFormat {
  kEmpty,
  kRiff,  // a RIFF file of another form than WAVE, or a RIFF/WAVE file cut short
  kFlac,
  kMp3,  // an ID3 tag or an MPEG audio frame header
  kOgg,
  kAiff,  // AIFF and AIFF-C
  kCaf,
  kRawData,  // no header this program knows: perhaps samples alone
};

// Whether the first `size` bytes are those of a WAV file: "RIFF", "RIFX"
// or "RF64".
bool StartsAsWav(const uint8_t* start, size_t size);

// What a file whose first `size` bytes are `start` is; 12 bytes tell every
// format apart.
OtherFormat RecognizeFormat(const uint8_t* start, size_t size);

// The text for it, to follow "<path>: ": "is a FLAC file, not a WAV file;
// convert it to WAV first (sox <path> pcm.wav)".
const char* DescribeOtherFormat(OtherFormat format, const char* path, char* buffer,
                                int buffer_size);
