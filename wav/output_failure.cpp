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

// The directory the output is made in: its path's, else the working one.
bool OutputDirectory(char* directory, size_t size) {
  const char* name = OutputName();
  const char* slash = std::strrchr(name, '/');
  if (slash == nullptr) return getcwd(directory, size) != nullptr;
  const size_t length = slash == name ? 1 : static_cast<size_t>(slash - name);
  if (length >= size) return false;
  std::memcpy(directory, name, length);
  directory[length] = '\0';
  return true;
}

}  // namespace

void ReportOutputFailure(int error) {
  char directory[PATH_MAX];
  if (DirectoryRefuses(error) && OutputDirectory(directory, sizeof directory)) {
    const bool in_working_directory = std::strchr(OutputName(), '/') == nullptr;
    ReportError("%s cannot be written in %s: %s; %s", OutputName(), directory, std::strerror(error),
                in_working_directory ? "run from a directory you may write"
                                     : "name a file in a directory you may write");
    return;
  }
  ReportError("%s: cannot be written: %s", OutputName(), std::strerror(error));
}
