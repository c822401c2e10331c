/*
 * Turns a failed or refused output into one error message that says what the user can change.
 * Errors that mean the directory takes no new file name that directory; other errors give only the
 * path and the system's reason. The link and sticky-directory messages read what
 * wav/output_file.cpp last recorded, so they must follow the failed check or creation for the same
 * path.
 */
#include "wav/output_failure.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "app/report.h"
#include "wav/output_file.h"

namespace {

// The errors of a directory in which no file may be made.
bool DirectoryRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The directory `path` is made in: its own (without the last slash, but for
// "/"), else the working one.
bool OutputDirectory(const char* path, char* directory, size_t size) {
  const size_t with_slash = DirectoryLength(path);
  if (with_slash == 0) return getcwd(directory, size) != nullptr;
  // "/out.wav" has length 1 and keeps "/"; "a/out.wav" has 2 and gives "a".
  const size_t length = with_slash == 1 ? 1 : with_slash - 1;
  // The terminator needs a byte too; on false the caller falls back to the message without a
  // directory.
  if (length >= size) return false;
  std::memcpy(directory, path, length);
  directory[length] = '\0';
  return true;
}

}  // namespace

void ReportOutputFailure(int error) { ReportWriteFailure(OutputName(), error); }

void ReportWriteFailure(const char* path, int error) {
  char directory[PATH_MAX];
  if (DirectoryRefuses(error) && OutputDirectory(path, directory, sizeof directory)) {
    const bool in_working_directory = DirectoryLength(path) == 0;
    ReportError("%s cannot be written in %s: %s; %s", path, directory, std::strerror(error),
                in_working_directory ? "run from a directory you may write"
                                     : "name a file in a directory you may write");
    return;
  }
  ReportError("%s: cannot be written: %s", path, std::strerror(error));
}

void ReportCreateFailure(const char* path, const OutputFile& output, int error) {
  // Tested first: a blocked link also sets EACCES, which would otherwise be blamed on the
  // directory.
  if (output.blocked_link()[0] == '\0') {
    ReportWriteFailure(path, error);
    return;
  }
  ReportError(
      "%s: cannot be written: the link %s is in a sticky world-writable directory and "
      "belongs to neither this user nor the directory's owner, so it is not followed "
      "(fs.protected_symlinks)",
      path, output.blocked_link());
}

void ReportOutputNotReplaceable() { ReportNotReplaceable(OutputName()); }

void ReportNotReplaceable(const char* path) {
  // The wording below adds 23 characters to the name, so the 32 spare bytes hold it.
  char subject[PATH_MAX + 32] = "it";
  // The names differ once a symbolic link was followed.
  if (std::strcmp(ReplacedFile(), path) != 0) {
    std::snprintf(subject, sizeof subject, "the file it leads to, %s,", ReplacedFile());
  }
  const bool in_working_directory = std::strcmp(ReplacedFileDirectory(), ".") == 0;
  ReportError(
      "%s: cannot be replaced: %s belongs to another user, and %s is a sticky directory, in which "
      "only the owner of a file or of the directory may replace it; name another file",
      path, subject, in_working_directory ? "the working directory" : ReplacedFileDirectory());
}
