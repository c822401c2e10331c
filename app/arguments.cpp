#include "app/arguments.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/report.h"
#include "wav/other_formats.h"

namespace {

constexpr int kUsedArguments = 3;  // the program, the coefficient file, the WAV file

// Whether a regular file begins as a WAV file does. Only regular files are
// looked into: the bytes read from a pipe would be lost to the loader.
bool BeginsLikeWav(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t start[4];
  const size_t got = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  return StartsAsWav(start, got);
}

}  // namespace

bool ArgumentsGiven(int argc, const FilterEngine& engine) {
  if (argc > 2) return true;
  // The first line stands as it always has; the usage follows it.
  if (argc <= 1) {
    std::fprintf(stderr, "1st arg must be input file name. (usage: %s %s INPUT.wav)\n",
                 engine.program_name, engine.file_argument);
  } else {
    std::fprintf(stderr, "2nd arg must be input WAV file name (usage: %s %s INPUT.wav).\n",
                 engine.program_name, engine.file_argument);
  }
  return false;
}

bool CoefficientFileComesFirst(const char* coefficient_path, const FilterEngine& engine) {
  if (!BeginsLikeWav(coefficient_path)) return true;
  ReportError("%s is a WAV file; the coefficient file comes first (usage: %s %s INPUT.wav)",
              coefficient_path, engine.program_name, engine.file_argument);
  return false;
}

void WarnAboutExtraArguments(int argc, char** argv) {
  if (argc <= kUsedArguments) return;
  const int more = argc - kUsedArguments - 1;
  if (more == 0) {
    ReportWarning("%s: ignored; one WAV file per run", argv[kUsedArguments]);
  } else {
    ReportWarning("%s (and %d more): ignored; one WAV file per run", argv[kUsedArguments], more);
  }
}
