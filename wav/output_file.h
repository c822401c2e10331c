// The output ("out.wav", or the file the command line names) is written
// under a temporary name and renamed over it only when complete, so a
// failed or interrupted run leaves the previous file exactly as it was and
// no stray file. When the output is a symbolic link the file it leads to is
// the one replaced: the temporary file is made beside it, and the link
// stays. A link is followed only where the kernel would follow it for this
// process. An existing file keeps its permission bits, but for the set-ID
// ones, and its owner and group where this process may give them; its
// other hard links keep the old contents, since the name is given a new
// file (as sed -i does). An output that is not a regular file (a FIFO, a
// device) is written into directly, as a stream: renaming over it would
// replace it.
#pragma once

#include <cstdio>

// The output's path: "out.wav" in the working directory unless the command
// line names another (which must stay valid for the run).
const char* OutputName();
void SetOutputName(const char* path);

// An open descriptor (standard output, a pipe) that the next Create takes
// as the output, written as a stream and closed with it; -1 for none.
void SetOutputDescriptor(int fd);

// The length of `path`'s directory part, its last slash included (0 when
// there is none).
size_t DirectoryLength(const char* path);

// The stdio buffers of the input and of out.wav, each with storage of its
// own (given no storage, glibc keeps its 4 KiB buffer whatever size is
// asked): one system call per 256 KiB rather than two per block.
constexpr size_t kFileBufferBytes = 1 << 18;

// Whether the output, where it is an existing regular file, may be
// replaced by this process: in a sticky directory (/tmp) only the file's
// owner, the directory's owner or root may rename over it, though others
// may write into it. Asked before the input is read, so that such a run is
// refused at once rather than after filtering. When it may not, the file
// and its directory are named by ReplacedFile() and ReplacedFileDirectory().
bool OutputReplaceable();
bool OutputReplaceable(const char* path);  // the same for another file (the picture)
const char* ReplacedFile();
const char* ReplacedFileDirectory();  // "." for the working directory

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  // Creates the temporary file beside the file the output stands for, or
  // opens that file when it is not a regular one. False, with errno set,
  // when it cannot; blocked_link() then names the link the kernel would
  // not have followed, if that is why.
  bool Create();
  // The same for another file written by these rules (the plot's picture),
  // once the output is committed: one file is pending at a time.
  bool Create(const char* path);
  const char* blocked_link() const;  // empty when none
  std::FILE* stream() const { return stream_; }
  // Whether the header can be rewritten once the samples are out: false for
  // a FIFO or a socket.
  bool seekable() const { return seekable_; }
  // Closes the temporary file and renames it to the output (closes the
  // stream). False, with errno set and the temporary file removed, when
  // either step fails.
  bool Commit();
  // Closes and removes the temporary file, if any.
  void Discard();

 private:
  bool OpenStream(int fd);

  std::FILE* stream_ = nullptr;
  bool seekable_ = true;
};
