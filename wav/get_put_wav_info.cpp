#include "wav/get_put_wav_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstring>

#include "app/report.h"
#include "app/run_state.h"
#include "wav/output_failure.h"
#include "wav/output_file.h"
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
  std::printf("totalbytes is %u.\n", totalbytes);
  std::printf("wavesize is %u.\n", wavesize);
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
    // Opened again without O_NONBLOCK, it waits for its writer, as any
    // reader of a FIFO does; a pipe that has one returns at once.
    close(fd);
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &status) != 0) return CannotOpen(path, fd, errno);
    if (!S_ISFIFO(status.st_mode)) return CannotOpen(path, fd, ESTALE);  // replaced meanwhile
    *size = kUnknownSize;
  } else {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *size = static_cast<uint64_t>(status.st_size);
  }
  input->stream = fdopen(fd, "rb");
  if (input->stream == nullptr) return CannotOpen(path, fd, errno);
  static char input_buffer[kFileBufferBytes];
  setvbuf(input->stream, input_buffer, _IOFBF, sizeof input_buffer);
  return true;
}

// Opens the input and walks its header; false after reporting why it
// cannot be filtered.
bool OpenWav(const char* path, InputFile* input, WavHeader* header, bool* is_stream) {
  uint64_t size = 0;
  if (!OpenInput(path, input, &size)) return false;
  *is_stream = size == kUnknownSize;
  const HeaderError error = ReadWavHeader(input->stream, size, header);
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
    const int bits = facts.range_bits;
    ReportWarning("%s: %" PRIu64 " samples passed the %d-bit range and %s (first at frame %" PRIu64
                  "); lower the filter's gain",
                  kOutputName, streamed.wrapped, bits,
                  bits == 32 ? "were saturated" : "wrapped around", streamed.first_wrapped);
  }
  if (streamed.not_finite > 0) {
    ReportWarning("%s: %" PRIu64
                  " samples of the filter's output were infinite or not a number "
                  "(first at frame %" PRIu64 "), %s; check the coefficients",
                  kOutputName, streamed.not_finite, streamed.first_not_finite,
                  facts.is_float ? "written as they are"
                                 : "written as 0 (not a number) or the largest value (infinity)");
  }
}

// The header goes out first declaring the input's data size; when fewer
// sample bytes were written it is rewritten to declare those. Any header
// but the plain one declares only whole frames, and an odd data chunk gets
// its pad byte.
bool FinishOutput(std::FILE* out, uint64_t bytes_written, uint32_t declared) {
  if (!PlainOutputHeader() && bytes_written % 2 == 1 && std::fputc(0, out) == EOF) return false;
  if (bytes_written == declared) return true;
  return fseeko(out, 0, SEEK_SET) == 0 &&
         WriteOutputHeader(out, static_cast<uint32_t>(bytes_written));
}

}  // namespace

WavResult GetPutWavInfo(const char* path, BlockFilterFn filter_block, SelectPairFn select_pair) {
  InputFile input{nullptr};
  WavHeader header;
  bool is_stream = false;
  if (!OpenWav(path, &input, &header, &is_stream)) return WavResult::kInputUnusable;
  SetStreamDescription(header);
  PrintStreamDescription();

  OutputFile output;
  if (!output.Create()) {
    ReportOutputFailure(errno);
    return WavResult::kOutputFailed;
  }
  const uint32_t declared =
      PlainOutputHeader() ? totalbytes : wavesize * uint32_t(mono1_stereo2 * bytes_per_sample);
  if (!WriteOutputHeader(output.stream(), declared)) {
    ReportOutputFailure(errno);
    return WavResult::kOutputFailed;
  }
  StreamResult streamed = StreamSamples(input.stream, output.stream(), filter_block, select_pair);
  if (streamed.write_failed) {
    ReportOutputFailure(streamed.write_errno);
    return WavResult::kOutputFailed;
  }
  // A stream's writer that could not seek back leaves a placeholder size
  // (0x7FFFF000, 0xFFFFFFFF) the stream never reaches: no warning there.
  if (!is_stream && (streamed.ended_early || header.data_available < totalbytes)) {
    ReportWarning("%s: the data chunk declares %u bytes, but the file ends after %" PRIu64
                  "; %s holds the %" PRIu64 " sample bytes read",
                  path, totalbytes, header.data_available, kOutputName, streamed.bytes_written);
  }
  ReportRange(streamed);
  if (!FinishOutput(output.stream(), streamed.bytes_written, declared) || !output.Commit()) {
    ReportOutputFailure(errno);
    return WavResult::kOutputFailed;
  }
  return WavResult::kWritten;
}
