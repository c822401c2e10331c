#include "wav/get_put_wav_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "app/report.h"
#include "app/run_state.h"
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

// Opens the input and walks its header; false after reporting why it
// cannot be filtered.
bool OpenInput(const char* path, InputFile* input, WavHeader* header) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer forever.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ReportError("%s: cannot be opened: %s", path, std::strerror(errno));
    return false;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    ReportError("%s: is not a regular file", path);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  input->stream = fdopen(fd, "rb");
  if (input->stream == nullptr) {
    const int error = errno;
    close(fd);
    ReportError("%s: cannot be opened: %s", path, std::strerror(error));
    return false;
  }
  HeaderError error = ReadWavHeader(input->stream, static_cast<uint64_t>(status.st_size), header);
  if (error != HeaderError::kNone) {
    char text[128];
    ReportError("%s: %s", path, DescribeHeaderError(error, *header, text, sizeof text));
    return false;
  }
  return true;
}

void ReportOutputFailure(int error) {
  ReportError("%s: cannot be written: %s", kOutputName, std::strerror(error));
}

// The header goes out first declaring the input's data size; when fewer
// sample bytes were written it is rewritten to declare those.
bool FixDeclaredSize(std::FILE* out, uint64_t bytes_written) {
  if (bytes_written == totalbytes) return true;
  return fseeko(out, 0, SEEK_SET) == 0 &&
         WriteOutputHeader(out, static_cast<uint32_t>(bytes_written));
}

}  // namespace

WavResult GetPutWavInfo(const char* path, BlockFilterFn filter_block) {
  InputFile input{nullptr};
  WavHeader header;
  if (!OpenInput(path, &input, &header)) return WavResult::kInputUnusable;
  SetStreamDescription(header);
  PrintStreamDescription();

  OutputFile output;
  if (!output.Create()) {
    ReportOutputFailure(errno);
    return WavResult::kOutputFailed;
  }
  if (!WriteOutputHeader(output.stream(), totalbytes)) {
    ReportOutputFailure(errno);
    return WavResult::kOutputFailed;
  }
  StreamResult streamed = StreamSamples(input.stream, output.stream(), filter_block);
  if (streamed.write_failed) {
    ReportOutputFailure(streamed.write_errno);
    return WavResult::kOutputFailed;
  }
  if (streamed.ended_early || header.data_available < totalbytes) {
    ReportWarning("%s: the data chunk declares %u bytes, but the file ends after %" PRIu64
                  "; %s holds the %" PRIu64 " sample bytes read",
                  path, totalbytes, header.data_available, kOutputName, streamed.bytes_written);
  }
  if (!FixDeclaredSize(output.stream(), streamed.bytes_written) || !output.Commit()) {
    ReportOutputFailure(errno);
    return WavResult::kOutputFailed;
  }
  return WavResult::kWritten;
}
