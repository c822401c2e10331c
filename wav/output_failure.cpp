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

// The directory the output is made in: its path's (without the last
// slash, but for "/"), else the working one.
bool OutputDirectory(char* directory, size_t size) {
  const size_t with_slash = DirectoryLength(OutputName());
  if (with_slash == 0) return getcwd(directory, size) != nullptr;
  const size_t length = with_slash == 1 ? 1 : with_slash - 1;
  if (length >= size) return false;
  std::memcpy(directory, OutputName(), length);
  directory[length] = '\0';
  return true;
}

}  // namespace

void ReportOutputFailure(int error) {
  char directory[PATH_MAX];
  if (DirectoryRefuses(error) && OutputDirectory(directory, sizeof directory)) {
    const bool in_working_directory = DirectoryLength(OutputName()) == 0;
    ReportError("%s cannot be written in %s: %s; %s", OutputName(), directory, std::strerror(error),
                in_working_directory ? "run from a directory you may write"
                                     : "name a file in a directory you may write");
    return;
  }
  ReportError("%s: cannot be written: %s", OutputName(), std::strerror(error));
}

void ReportOutputNotReplaceable() {
  char subject[PATH_MAX + 32] = "it";
  if (std::strcmp(ReplacedFile(), OutputName()) != 0) {
    std::snprintf(subject, sizeof subject, "the file it leads to, %s,", ReplacedFile());
  }
  const bool in_working_directory = std::strcmp(ReplacedFileDirectory(), ".") == 0;
  ReportError(
      "%s: cannot be replaced: %s belongs to another user, and %s is a sticky directory, in which "
      "only the owner of a file or of the directory may replace it; name another file",
      OutputName(), subject,
      in_working_directory ? "the working directory" : ReplacedFileDirectory());
}
