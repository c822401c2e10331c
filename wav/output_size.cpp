#include "wav/output_size.h"

#include <algorithm>

#include "wav/encodings.h"
#include "wav/output_header.h"
#include "wav/stream_description.h"

namespace {

// Whether a data size is what a writer that could not seek back leaves in
// place of the real one. sox leaves 0x7FFFF000 cut to whole blocks, ffmpeg
// 0xFFFFFFFF (an RF64 file: 0 in its ds64 chunk).
bool IsPlaceholderSize(const WavHeader& h) {
  const uint64_t size = h.data_size;
  if (h.data_size_from_ds64) return size == 0 || size == UINT64_MAX;
  const auto sox_placeholder = [](uint64_t block) {
    return block == 0 ? 0x7FFFF000 : 0x7FFFF000 - 0x7FFFF000 % block;
  };
  return size == 0 || size == 0xFFFFFFFF || size == sox_placeholder(h.block_align) ||
         size == sox_placeholder(FrameBytes(h));
}

// Whether the RIFF size says nothing follows the data chunk: unknown too
// (0, 0xFFFFFFFF), or ending with the data, as the writers of placeholder
// sizes leave it. A data chunk whose size is a placeholder and that chunks
// follow is taken at its word: 0 is an empty chunk.
bool NothingFollowsTheData(const WavHeader& h) {
  const uint64_t riff_size = h.riff_size;
  if (riff_size == 0 || riff_size == 0xFFFFFFFF || riff_size == UINT64_MAX) return true;
  const uint64_t before_data = h.data_offset - 8;  // the RIFF size counts from behind its field
  if (riff_size <= before_data) return true;
  const uint64_t counted = riff_size - before_data;  // what it counts from the first sample on
  return counted <= h.data_size || counted - h.data_size == 1;  // a pad byte
}

// No output holds 2^63 bytes: a size beyond is declared unknown, before a
// header's sizes could wrap around.
uint64_t Declarable(uint64_t bytes) { return bytes > UINT64_MAX / 2 ? kUnknownSize : bytes; }

}  // namespace

OutputSize PlanOutputSize(const WavHeader& header, uint64_t input_size, bool output_seekable,
                          uint64_t kept_chunk_bytes) {
  const bool stream = input_size == kUnknownSize;
  const uint64_t in_input = stream ? kUnknownSize : input_size - header.data_offset;
  // An unsized chunk runs to the end of a stream, and of a file too but for
  // a 32-bit size of 0, which sox and libsndfile read as no samples.
  const bool unsized = IsPlaceholderSize(header) && NothingFollowsTheData(header);
  OutputSize size;
  size.revise_header = output_seekable;
  size.runs_to_end = unsized && (stream || header.data_size != 0 || header.data_size_from_ds64);
  size.input_bytes = size.runs_to_end ? in_input : std::min(header.data_size, in_input);
  if (unsized && !size.runs_to_end) size.unread_bytes = in_input;
  size.ends_before_declared = !size.runs_to_end && !stream && size.input_bytes < header.data_size;
  if (size.runs_to_end) {
    size.frames_to_read = kUnknownSize;
    // A stream's length is not known when the header goes out. A file's
    // samples run to its end: their size is known, and declared (a FIFO's
    // reader keeps the header that goes out first).
    size.declared = stream ? kUnknownSize : Declarable(OutputBytesOf(header, in_input));
  } else {
    size.frames_to_read = StreamFrames(header);
    size.declared = Declarable(OutputBytesOf(header, header.data_size));
  }
  // Room for 64-bit sizes is kept where the output may pass 4 GiB: a file's
  // samples are there to count, a stream's length is not known. RF64 is
  // little-endian: a RIFX output keeps its 32-bit sizes.
  const uint64_t expected =
      stream && size.runs_to_end ? kUnknownSize : OutputBytesOf(header, size.input_bytes);
  size.room_for_64_bits = header.byte_order == ByteOrder::kLittleEndian &&
                          (header.rf64 || expected > kMaxRiffDataSize ||
                           kept_chunk_bytes > kMaxRiffDataSize - expected);
  return size;
}
