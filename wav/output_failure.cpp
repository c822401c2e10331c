#include "wav/output_failure.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "app/report.h"
#include "wav/output_file.h"

namespace {

// The errors of a directory in which no file may be made.
bool DirectoryRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

void ReportOutputFailure(int error) {
  char directory[PATH_MAX];
  if (DirectoryRefuses(error) && getcwd(directory, sizeof directory) != nullptr) {
    ReportError("%s cannot be written in %s: %s; run from a directory you may write", kOutputName,
                directory, std::strerror(error));
    return;
  }
  ReportError("%s: cannot be written: %s", kOutputName, std::strerror(error));
}
