#include "app/output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/report.h"
#include "app/standard_descriptors.h"
#include "wav/output_file.h"

namespace {

// The descriptor `path` names: standard output for "-" and /dev/stdout, the
// other two for /dev/stdin and /dev/stderr, N for /dev/fd/N and
// /proc/self/fd/N; -1 for any other path. Such a path cannot be followed as
// a link: a pipe's link reads "pipe:[inode]".
int NamedDescriptor(const char* path) {
  if (std::strcmp(path, "-") == 0 || std::strcmp(path, "/dev/stdout") == 0) return STDOUT_FILENO;
  if (std::strcmp(path, "/dev/stdin") == 0) return STDIN_FILENO;
  if (std::strcmp(path, "/dev/stderr") == 0) return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t length = std::strlen(prefix);
    if (std::strncmp(path, prefix, length) != 0) continue;
    const char* digits = path + length;
    const size_t count = std::strlen(digits);
    if (count == 0 || count > 9 || std::strspn(digits, "0123456789") != count) return -1;
    return static_cast<int>(std::strtol(digits, nullptr, 10));
  }
  return -1;
}

bool IsStream(const struct stat& status) {
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

// Whether an open file or a file `path` names, a pipe or FIFO, is the
// one standard output writes into.
bool IsStandardOutput(const struct stat& status) {
  struct stat standard;
  return IsStream(status) && fstat(STDOUT_FILENO, &standard) == 0 &&
         standard.st_dev == status.st_dev && standard.st_ino == status.st_ino;
}

// What would be printed on stdout goes to stderr from now on.
bool MoveReportsToStderr(const char* name) {
  std::fflush(stdout);
  if (dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) return true;
  ReportError("%s: cannot be written: %s", name, std::strerror(errno));
  return false;
}

}  // namespace

bool TakeOutputStream(const char* path) {
  const bool dash = std::strcmp(path, "-") == 0;
  const char* name = dash ? "standard output" : path;
  const int named = NamedDescriptor(path);
  struct stat status;
  if (named < 0) {
    // A FIFO that is stdout too, by its name: opened as any FIFO is.
    if (stat(path, &status) == 0 && IsStandardOutput(status)) return MoveReportsToStderr(name);
    return true;
  }
  // A descriptor that is not open is refused now: by its path, it would
  // later lead to whatever file the run opens under that number (the input).
  if (ClosedAtStart(named) || fstat(named, &status) != 0) {
    ReportError("%s: cannot be written: %s", name, std::strerror(EBADF));
    return false;
  }
  if (!dash && !IsStream(status)) return true;  // a file or a device: by its path, as before
  const bool to_stdout = named == STDOUT_FILENO || IsStandardOutput(status);
  // Standard output's descriptor becomes stderr's: the output keeps a copy.
  const int fd = named == STDOUT_FILENO ? fcntl(named, F_DUPFD_CLOEXEC, 3) : named;
  if (fd < 0) {
    ReportError("%s: cannot be written: %s", name, std::strerror(errno));
    return false;
  }
  if (to_stdout && !MoveReportsToStderr(name)) return false;
  SetOutputDescriptor(fd);
  if (dash) SetOutputName(name);
  return true;
}
