#include "app/report.h"

#include <cstdarg>
#include <cstdio>

namespace {

const char* program_name = "wavfilter";

void Report(const char* kind, const char* format, va_list args) {
  // Whatever stdout holds goes out first, so the two streams read in order
  // when they share a terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s", program_name, kind);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

}  // namespace

void SetProgramName(const char* name) { program_name = name; }

const char* ProgramName() { return program_name; }

void ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Report("", format, args);
  va_end(args);
}

void ReportWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Report("warning: ", format, args);
  va_end(args);
}
