// The byte order of a WAV file's numbers, header fields and samples alike.
#pragma once

enum class ByteOrder {
  kLittleEndian,  // RIFF, RF64 and BW64
  kBigEndian,     // RIFX
};
