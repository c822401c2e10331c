#include "wav/get_put_wav_info.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <memory>

#include "app/report.h"
#include "app/run_state.h"
#include "wav/encodings.h"
#include "wav/header_refusals.h"
#include "wav/kept_chunks.h"
#include "wav/output_failure.h"
#include "wav/output_file.h"
#include "wav/output_header.h"
#include "wav/output_size.h"
#include "wav/stream_description.h"
#include "wav/wav_header.h"

namespace {

// Closes the input on every way out.
struct InputFile {
  std::FILE* stream;
  ~InputFile() {
    if (stream != nullptr) std::fclose(stream);
  }
};

void PrintStreamDescription() {
  std::printf("samplingfreq is %d.\n", samplingfreq);
  std::printf("totalbytes is %" PRIu64 ".\n", totalbytes);
  std::printf("wavesize is %" PRIu64 ".\n", wavesize);
  std::printf("bytes_per_sample is %d.\n", bytes_per_sample);
  std::printf("mono1_stereo2 is %d.\n", mono1_stereo2);
  std::printf("timelength is %f.\n", static_cast<double>(timelength));
}

// Closes `fd` (when open) and reports that `path` cannot be opened.
bool CannotOpen(const char* path, int fd, int error) {
  if (fd >= 0) close(fd);
  ReportError("%s: cannot be opened: %s", path, std::strerror(error));
  return false;
}

// A FIFO opened before its writer reads as ended: waits, as any reader of a
// FIFO does, until the writer has written or gone (a pipe that has one
// returns at once). A second, blocking open would wait for a writer that
// came and went before it for ever.
bool WaitForWriter(int fd) {
  pollfd watch = {fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&watch, 1, -1);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// Opens the input: a regular file, or a pipe or FIFO read as a stream.
// False after reporting why it cannot be read.
bool OpenInput(const char* path, InputFile* input, uint64_t* size) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before it
  // could be told from a device.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return CannotOpen(path, fd, errno);
  struct stat status;
  if (fstat(fd, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode))) {
    close(fd);
    ReportError("%s: is not a regular file or a pipe", path);
    return false;
  }
  if (S_ISFIFO(status.st_mode)) {
    if (!WaitForWriter(fd)) return CannotOpen(path, fd, errno);
    *size = kUnknownSize;
  } else {
    *size = static_cast<uint64_t>(status.st_size);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  input->stream = fdopen(fd, "rb");
  if (input->stream == nullptr) return CannotOpen(path, fd, errno);
  static char input_buffer[kFileBufferBytes];
  setvbuf(input->stream, input_buffer, _IOFBF, sizeof input_buffer);
  return true;
}

// Opens the input and walks its header, keeping the chunks the output
// carries when it carries them; false after reporting why it cannot be
// filtered.
bool OpenWav(const char* path, InputFile* input, WavHeader* header, uint64_t* size,
             std::unique_ptr<KeptChunks>* kept) {
  if (!OpenInput(path, input, size)) return false;
  if (KeepMetadata()) *kept = std::make_unique<KeptChunks>(input->stream, *size == kUnknownSize);
  const HeaderError error = ReadWavHeader(input->stream, *size, header, kept->get());
  if (error != HeaderError::kNone) {
    char text[PATH_MAX + 512];  // room for the path in a command
    ReportError("%s: %s", path, DescribeHeaderError(error, *header, path, text, sizeof text));
    return false;
  }
  return true;
}

// Says how many outputs the file could not hold as they are.
void ReportRange(const StreamResult& streamed) {
  const EncodingFacts& facts = FactsOf(sample_encoding);
  if (streamed.wrapped > 0) {
    ReportWarning("%s: %" PRIu64 " samples passed the %d-bit range and %s (first at frame %" PRIu64
                  "); lower the filter's gain",
                  OutputName(), streamed.wrapped, facts.range_bits,
                  facts.saturates ? "were saturated" : "wrapped around", streamed.first_wrapped);
  }
  if (streamed.not_finite > 0) {
    ReportWarning("%s: %" PRIu64
                  " samples of the filter's output were infinite or not a number "
                  "(first at frame %" PRIu64 "), %s; check the coefficients",
                  OutputName(), streamed.not_finite, streamed.first_not_finite,
                  facts.is_float ? "written as infinities and as one quiet NaN"
                                 : "written as 0 (not a number) or the largest value (infinity)");
  }
}

// Whether the input ended before the data size its header gave. A stream
// whose size is a placeholder is read to its end, which it always reaches.
// A stream's end is known only where a read came up short.
bool EndedBeforeItsSize(const OutputSize& size, const StreamResult& streamed) {
  return size.ends_before_declared || (!size.runs_to_end && streamed.ended_early);
}

// Where the data chunk's end is in the input, so chunks may follow it: its
// size is no placeholder (nor a 0 that bytes follow which may be samples),
// and the input holds it whole.
bool ChunksMayFollowData(const OutputSize& size, const StreamResult* streamed) {
  return !size.runs_to_end && !size.ends_before_declared && size.unread_bytes == 0 &&
         (streamed == nullptr || !streamed->ended_early);
}

// The chunks after a file's data, found before its header goes out; the
// input is left at the first sample byte.
bool FindChunksAfterFileData(const WavHeader& header, uint64_t input_size, KeptChunks* kept,
                             std::FILE* in) {
  return kept->WalkAfterData(DataChunkEnd(header), input_size) &&
         fseeko(in, static_cast<off_t>(header.data_offset), SEEK_SET) == 0;
}

// Fills the data chunk with zeros from the `written` sample bytes to the
// `declared` ones: the part of a frame that ends the input's data chunk,
// which the plain header declares and no frame is written for. Chunks
// that follow then stand where a header that cannot be written again says.
bool FillToDeclared(std::FILE* out, uint64_t written, uint64_t declared) {
  for (; written < declared; ++written) {
    if (std::fputc(0, out) == EOF) return false;
  }
  return true;
}

// The header goes out first declaring the size expected; when another
// number of sample bytes was written, or a stream's chunks after the data
// came, it is rewritten to declare those, where the output can seek (a
// FIFO's reader has the header already). An odd data chunk gets its pad
// byte; the chunks kept after the data follow it.
bool FinishOutput(const OutputFile& output, uint64_t bytes_written, const OutputSize& size,
                  KeptChunks* kept, uint64_t kept_declared) {
  std::FILE* out = output.stream();
  const bool chunks_follow = kept != nullptr && kept->AnyAfterData();
  if (chunks_follow && !size.revise_header && size.declared != kUnknownSize) {
    if (!FillToDeclared(out, bytes_written, size.declared)) return false;
    bytes_written = std::max(bytes_written, size.declared);
  }
  if (PadBytes(bytes_written, chunks_follow) == 1 && std::fputc(0, out) == EOF) return false;
  if (chunks_follow && !kept->WriteAfterData(out)) return false;
  const bool kept_changed = kept != nullptr && kept->Bytes() != kept_declared;
  if ((bytes_written == size.declared && !kept_changed) || !size.revise_header) return true;
  return fseeko(out, 0, SEEK_SET) == 0 &&
         WriteOutputHeader(out, bytes_written, size.room_for_64_bits, kept);
}

}  // namespace

WavResult GetPutWavInfo(const char* path, BatchFilterFn filter_block, PairStateFn pair_state) {
  if (!OutputReplaceable()) {
    ReportOutputNotReplaceable();
    return WavResult::kOutputFailed;
  }
  InputFile input{nullptr};
  WavHeader header;
  uint64_t input_size = 0;
  std::unique_ptr<KeptChunks> kept;  // with --keep-metadata
  if (!OpenWav(path, &input, &header, &input_size, &kept)) return WavResult::kInputUnusable;
  SetStreamDescription(header);
  PrintStreamDescription();

  OutputFile output;
  if (!output.Create()) {
    ReportCreateFailure(OutputName(), output, errno);
    return WavResult::kOutputFailed;
  }
  OutputSize size = PlanOutputSize(header, input_size, output.seekable());
  const bool from_stream = input_size == kUnknownSize;
  if (kept != nullptr) {
    if (!from_stream && ChunksMayFollowData(size, nullptr) &&
        !FindChunksAfterFileData(header, input_size, kept.get(), input.stream)) {
      ReportError("%s: cannot be read: %s", path, std::strerror(errno));
      return WavResult::kInputUnusable;
    }
    size = PlanOutputSize(header, input_size, output.seekable(), kept->MostBytes());
  }
  const uint64_t kept_declared = kept != nullptr ? kept->Bytes() : 0;
  if (!WriteOutputHeader(output.stream(), size.declared, size.room_for_64_bits, kept.get())) {
    ReportOutputFailure(errno);
    return WavResult::kOutputFailed;
  }
  const std::unique_ptr<SampleSource> source = SamplesOf(input.stream, header, size.input_bytes);
  StreamResult streamed =
      StreamSamples(*source, output.stream(), size.frames_to_read, filter_block, pair_state);
  if (streamed.read_failed) {
    ReportError("%s: cannot be read: %s", path, std::strerror(streamed.read_errno));
    return WavResult::kInputUnusable;
  }
  if (streamed.write_failed) {
    ReportOutputFailure(streamed.write_errno);
    return WavResult::kOutputFailed;
  }
  if (EndedBeforeItsSize(size, streamed)) {
    ReportWarning("%s: the data chunk declares %" PRIu64 " bytes, but the file ends after %" PRIu64
                  "; %s holds the %" PRIu64 " sample bytes %s",
                  path, header.data_size,
                  input_size == kUnknownSize ? source->bytes_taken() : size.input_bytes,
                  OutputName(), streamed.bytes_written, header.block_coded ? "decoded" : "read");
  }
  if (size.unread_bytes > 0) {
    ReportWarning("%s: the data chunk declares 0 bytes, so the %" PRIu64
                  " bytes after it are not filtered; a writer that could not seek back leaves 0 "
                  "there, and through a pipe they are read as samples (cat %s | %s ... "
                  "/dev/stdin)",
                  path, size.unread_bytes, path, ProgramName());
  }
  ReportRange(streamed);
  if (kept != nullptr && from_stream && ChunksMayFollowData(size, &streamed) &&
      !kept->WalkAfterData(DataChunkEnd(header), kUnknownSize,
                           header.data_offset + source->bytes_taken())) {
    ReportError("%s: cannot be read: %s", path, std::strerror(errno));
    return WavResult::kInputUnusable;
  }
  if (kept != nullptr) ReportDroppedChunks(path, *kept);
  if (!FinishOutput(output, streamed.bytes_written, size, kept.get(), kept_declared) ||
      !output.Commit()) {
    ReportOutputFailure(errno);
    return WavResult::kOutputFailed;
  }
  return WavResult::kWritten;
}
