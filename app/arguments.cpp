#include "app/arguments.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cstdio>

#include "app/report.h"
#include "wav/other_formats.h"

namespace {

constexpr int kUsedFiles = 2;  // the coefficient file, the WAV file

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

CommandLine ReadCommandLine(int argc, char** argv) {
  enum { kNoWindow = 256, kHelp, kVersion };
  static const option kLong[] = {{"output", required_argument, nullptr, 'o'},
                                 {"no-window", no_argument, nullptr, kNoWindow},
                                 {"help", no_argument, nullptr, kHelp},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  CommandLine line;
  opterr = 0;  // the messages are this program's own
  optind = 1;
  for (int c;
       line.problem[0] == '\0' && (c = getopt_long(argc, argv, ":o:", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'o':
        line.output_path = optarg;
        break;
      case kNoWindow:
        line.no_window = true;
        break;
      case kHelp:
        line.help = true;
        break;
      case kVersion:
        line.version = true;
        break;
      case ':':
        std::snprintf(line.problem, sizeof line.problem, "%s needs a file name", argv[optind - 1]);
        break;
      default:
        std::snprintf(line.problem, sizeof line.problem, "unknown option %s", argv[optind - 1]);
        break;
    }
  }
  line.files = argv + optind;
  line.file_count = argc - optind;
  return line;
}

bool CommandLineUsable(const CommandLine& line, const FilterEngine& engine) {
  if (line.problem[0] != '\0') {
    ReportError("%s (usage: %s [-o FILE] [--no-window] %s INPUT.wav)", line.problem,
                engine.program_name, engine.file_argument);
    return false;
  }
  if (line.file_count >= kUsedFiles) return true;
  // The first line stands as it always has; the usage follows it.
  if (line.file_count == 0) {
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

void WarnAboutExtraArguments(const CommandLine& line) {
  if (line.file_count <= kUsedFiles) return;
  const char* first = line.files[kUsedFiles];
  const int more = line.file_count - kUsedFiles - 1;
  if (more == 0) {
    ReportWarning("%s: ignored; one WAV file per run", first);
  } else {
    ReportWarning("%s (and %d more): ignored; one WAV file per run", first, more);
  }
}
