/*
 * Tells the kind of a sound file from its first bytes and words the advice for one that cannot be
 * read as WAV. RecognizeFormat tests the signatures and yields an OtherFormat; DescribeOtherFormat
 * turns that into a phrase, using Converted where a sox or ffmpeg command fits. Nothing is kept
 * between calls: text that holds the path goes into the caller's buffer.
 */
#include "wav/other_formats.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// The length is tested first, so memcmp stays within `size` and an input shorter than the tag just
// does not match.
bool StartsWith(const uint8_t* start, size_t size, const char* tag, size_t offset = 0) {
  const size_t length = std::strlen(tag);
  return size >= offset + length && std::memcmp(start + offset, tag, length) == 0;
}

// An MPEG audio frame header: eleven set sync bits, then a version, layer,
// bit rate and sample rate that are not the reserved values. Raw samples of
// all ones (0xFF 0xFF 0xFF) fail on the bit rate.
bool MpegFrameHeader(const uint8_t* start, size_t size) {
  if (size < 3 || start[0] != 0xFF || (start[1] & 0xE0) != 0xE0) return false;
  // 0xFF 0xFB 0x90 gives version 3, layer 1, bit rate 9 and sample rate 0, and passes.
  const int version = (start[1] >> 3) & 3, layer = (start[1] >> 1) & 3;
  const int bit_rate = start[2] >> 4, sample_rate = (start[2] >> 2) & 3;
  return version != 1 && layer != 0 && bit_rate != 15 && sample_rate != 3;
}

const char* Converted(char* buffer, int buffer_size, const char* what, const char* path,
                      const char* command_format) {
  // The fixed part of the longer command takes 33 characters, so 64 beyond PATH_MAX leave room for
  // it.
  char command[PATH_MAX + 64];
  std::snprintf(command, sizeof command, command_format, path);
  std::snprintf(buffer, buffer_size, "is %s, not a WAV file; convert it to WAV first (%s)", what,
                command);
  return buffer;
}

}  // namespace

bool StartsAsWav(const uint8_t* start, size_t size) {
  for (const char* riff : {"RIFF", "RIFX", "RF64"}) {
    if (StartsWith(start, size, riff)) return true;
  }
  return false;
}

OtherFormat RecognizeFormat(const uint8_t* start, size_t size) {
  if (size == 0) return OtherFormat::kEmpty;
  if (StartsAsWav(start, size)) return OtherFormat::kRiff;
  if (StartsWith(start, size, "fLaC")) return OtherFormat::kFlac;
  if (StartsWith(start, size, "ID3") || MpegFrameHeader(start, size)) return OtherFormat::kMp3;
  if (StartsWith(start, size, "OggS")) return OtherFormat::kOgg;
  // A 4-byte size follows FORM, so the type that sets AIFF apart from other FORM files stands at
  // offset 8.
  if (StartsWith(start, size, "FORM") &&
      (StartsWith(start, size, "AIFF", 8) || StartsWith(start, size, "AIFC", 8))) {
    return OtherFormat::kAiff;
  }
  if (StartsWith(start, size, "caff")) return OtherFormat::kCaf;
  return OtherFormat::kRawData;
}

// Use the returned pointer, not `buffer`: the empty and RIFF cases return fixed strings and leave
// the buffer unwritten.
const char* DescribeOtherFormat(OtherFormat format, const char* path, char* buffer,
                                int buffer_size) {
  constexpr char kSox[] = "sox %s pcm.wav";
  // Debian's sox reads MP3 only with an extra package (libsox-fmt-mp3).
  constexpr char kFfmpeg[] = "ffmpeg -i %s -c:a pcm_s16le pcm.wav";
  switch (format) {
    case OtherFormat::kEmpty:
      return "is empty";
    // StartsAsWav looks at the first four bytes alone, so a RIFF file of another type, such as
    // AVI, ends up here.
    case OtherFormat::kRiff:
      return "is not a RIFF/WAVE file";
    case OtherFormat::kFlac:
      return Converted(buffer, buffer_size, "a FLAC file", path, kSox);
    case OtherFormat::kMp3:
      return Converted(buffer, buffer_size, "an MP3 file", path, kFfmpeg);
    case OtherFormat::kOgg:
      return Converted(buffer, buffer_size, "an Ogg file", path, kSox);
    case OtherFormat::kAiff:
      return Converted(buffer, buffer_size, "an AIFF file", path, kSox);
    case OtherFormat::kCaf:
      return Converted(buffer, buffer_size, "a Core Audio (CAF) file", path, kSox);
    case OtherFormat::kRawData:
      break;
  }
  std::snprintf(buffer, buffer_size,
                "is not a RIFF/WAVE file and begins with no header of a sound format; if it holds "
                "raw samples, tell sox their layout (for 16-bit stereo at 44.1 kHz: sox -t raw "
                "-r 44100 -e signed -b 16 -c 2 %s pcm.wav)",
                path);
  return buffer;
}
