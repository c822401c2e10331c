// "out.wav" is written under a temporary name and renamed over "out.wav"
// only when complete, so a failed or interrupted run leaves the previous
// "out.wav" exactly as it was and no stray file. When "out.wav" is a
// symbolic link the file it leads to is the one replaced: the temporary file
// is made beside it, and the link stays. An existing file keeps its
// permission bits.
#pragma once

#include <cstdio>

constexpr const char* kOutputName = "out.wav";

// The stdio buffers of the input and of out.wav, each with storage of its
// own (given no storage, glibc keeps its 4 KiB buffer whatever size is
// asked): one system call per 256 KiB rather than two per block.
constexpr size_t kFileBufferBytes = 1 << 18;

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  // Creates the temporary file beside the file "out.wav" stands for. False,
  // with errno set, when it cannot.
  bool Create();
  std::FILE* stream() const { return stream_; }
  // Closes the temporary file and renames it to "out.wav". False, with
  // errno set and the temporary file removed, when either step fails.
  bool Commit();
  // Closes and removes the temporary file, if any.
  void Discard();

 private:
  std::FILE* stream_ = nullptr;
};
