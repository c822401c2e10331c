/*
 * Turns argv into a CommandLine and words the messages about its mistakes, with the table kOptions
 * as the one source of option names. ReadCommandLine gives getopt_long tables built from the rows,
 * finds the row for each value it returns and stores through that row's member pointers. It prints
 * nothing: the first mistake is kept as text in `problem`, and CommandLineUsable reports it later.
 * That check has to pass before a caller reads files[0] and files[1], since it is what proves that
 * both exist.
 */
#include "app/arguments.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/report.h"
#include "wav/other_formats.h"

// clang-format off
const OptionRow kOptions[] = {
  // {short, long, value name, value noun, flag, value, in usage, help}
  {'o',  "output",     "FILE", "a file name", nullptr, &CommandLine::output_path, true,
   "write FILE instead of out.wav (its directory must exist)"},
  {'d',  "output-dir", "DIR",  "a directory", nullptr, &CommandLine::output_dir, true,
   "filter one or more INPUT.wav, each into DIR under its own name"},
  {'\0', "no-window",  nullptr, nullptr, &CommandLine::no_window, nullptr, true,
   "no window: end once the output is written"},
  {'\0', "keep-metadata", nullptr, nullptr, &CommandLine::keep_metadata, nullptr, false,
   "copy the input's other chunks (LIST INFO, bext, iXML, cue...) into the output"},
  {'\0', "plot",       "FILE.png", "a file name", nullptr, &CommandLine::plot_path, false,
   "write the window's picture to FILE.png as well, display or not; with -d, FILE.png "
   "is a directory, which gets NAME.png for each input NAME"},
  {'h',  "help",       nullptr, nullptr, &CommandLine::help, nullptr, false,
   "print this and end"},
  {'\0', "version",    nullptr, nullptr, &CommandLine::version, nullptr, false,
   "print the version and end"},
};
// clang-format on
const size_t kOptionCount = std::size(kOptions);

namespace {

constexpr int kUsedFiles = 2;   // the coefficient file, the WAV file
constexpr int kLongOnly = 256;  // getopt's value for row i without a short name: kLongOnly + i

// Whether a regular file begins as a WAV file does. Only regular files are
// looked into: the bytes read from a pipe would be lost to the loader.
bool BeginsLikeWav(const char* path) {
  struct stat status;
  // This test comes before fopen, which would wait for a writer on a FIFO. A path that cannot be
  // examined counts as not WAV, so the coefficient loader is the one to deal with it.
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t start[4];
  const size_t got = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  return StartsAsWav(start, got);
}

// Values from 256 up lie above every character, so a row without a short name cannot collide with
// a letter or with getopt's own ':' and '?'. --no-window is row 2 and gets 258; --output gets 'o',
// the same value as -o, so both spellings reach one row.
int GetoptValue(size_t row) {
  return kOptions[row].short_name != '\0' ? kOptions[row].short_name
                                          : kLongOnly + static_cast<int>(row);
}

// The row getopt's value stands for, or null.
const OptionRow* RowOf(int getopt_value) {
  for (size_t i = 0; i < kOptionCount; ++i) {
    if (GetoptValue(i) == getopt_value) return &kOptions[i];
  }
  // Null is also the answer for 0, which no row has; getopt_long leaves optopt at 0 for a long
  // option it does not know.
  return nullptr;
}

// getopt's tables, built from kOptions: ":o:h" and one entry per row.
struct GetoptTables {
  // Each row adds at most a letter and a colon, so two characters per row plus the leading ':' and
  // the final null always fit. The leading ':' makes getopt return ':' for a missing value, apart
  // from '?' for other mistakes.
  char short_options[2 * 3 + 2 * std::size(kOptions)] = ":";
  // The extra entry stays all zero: getopt_long finds the end of the table by it.
  option long_options[std::size(kOptions) + 1] = {};
};

// With the present rows the short string grows from ":" through ":o:" and ":o:d:" to ":o:d:h";
// rows without a short name go into the long table only.
GetoptTables BuildGetoptTables() {
  GetoptTables tables;
  size_t end = 1;
  for (size_t i = 0; i < kOptionCount; ++i) {
    const OptionRow& row = kOptions[i];
    const int has_value = row.value_name != nullptr ? required_argument : no_argument;
    tables.long_options[i] = {row.long_name, has_value, nullptr, GetoptValue(i)};
    if (row.short_name == '\0') continue;
    tables.short_options[end++] = row.short_name;
    if (has_value) tables.short_options[end++] = ':';
  }
  tables.short_options[end] = '\0';
  return tables;
}

// The option as the user wrote it: "--output" from "--output" or
// "--output=x", "-o" from "-o" or "-vo".
void NameOfOffender(const char* argument, int short_name, char* name, size_t size) {
  if (std::strncmp(argument, "--", 2) == 0) {
    std::snprintf(name, size, "%.*s", static_cast<int>(std::strcspn(argument, "=")), argument);
  } else {
    std::snprintf(name, size, "-%c", short_name);
  }
}

// optarg points into argv, so the stored value lives as long as argv does. An option given twice
// keeps its last value.
void Store(const OptionRow& row, CommandLine* line) {
  if (row.flag != nullptr) line->*row.flag = true;
  if (row.value != nullptr) line->*row.value = optarg;
}

// "[-o FILE] [--no-window]": the usage line's options.
const char* UsageOptions() {
  // Built on the first call and kept, giving "[-o FILE] [-d DIR] [--no-window]". snprintf returns
  // the length it wanted, not what it wrote, so `used` is right only while the text fits in the
  // buffer; check that when adding rows with in_usage.
  static char text[256];
  if (text[0] != '\0') return text;
  size_t used = 0;
  for (const OptionRow& row : kOptions) {
    if (!row.in_usage) continue;
    const int n = row.short_name != '\0'
                      ? std::snprintf(text + used, sizeof text - used, "[-%c", row.short_name)
                      : std::snprintf(text + used, sizeof text - used, "[--%s", row.long_name);
    used += n;
    if (row.value_name != nullptr) {
      used += std::snprintf(text + used, sizeof text - used, " %s", row.value_name);
    }
    used += std::snprintf(text + used, sizeof text - used, "] ");
  }
  // Drops the space that follows the last bracket.
  if (used > 0) text[used - 1] = '\0';
  return text;
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
  static const GetoptTables tables = BuildGetoptTables();
  CommandLine line;
  opterr = 0;  // the messages are this program's own
  optind = 1;
  char name[64];
  // Stops at the first problem, so a later mistake cannot overwrite its message.
  for (int c; line.problem[0] == '\0' && (c = getopt_long(argc, argv, tables.short_options,
                                                          tables.long_options, nullptr)) != -1;) {
    if (c == ':') {
      // A value can be missing only at the end of argv, and getopt has already stepped past the
      // option, so it is the argument before optind. RowOf cannot be null below, because optopt is
      // then a value from the tables.
      NameOfOffender(argv[optind - 1], optopt, name, sizeof name);
      std::snprintf(line.problem, sizeof line.problem, "%s needs %s", name,
                    RowOf(optopt)->value_noun);
    } else if (c == '?' && RowOf(optopt) != nullptr) {
      NameOfOffender(argv[optind - 1], 0, name, sizeof name);  // "--help=x"
      std::snprintf(line.problem, sizeof line.problem, "%s takes no value", name);
    } else if (c == '?') {
      // An unknown long option is a whole argument; an unknown short one is
      // named by its letter, wherever it stands in a cluster ("-nw").
      if (optopt == 0) {
        NameOfOffender(argv[optind - 1], 0, name, sizeof name);
      } else {
        // In the middle of a cluster optind has not moved on yet, so argv[optind - 1] would be the
        // argument before it; optopt holds the letter itself.
        std::snprintf(name, sizeof name, "-%c", optopt);
      }
      std::snprintf(line.problem, sizeof line.problem, "unknown option %s", name);
    } else {
      Store(*RowOf(c), &line);
    }
  }
  // getopt_long has moved the options to the front by the time it returns -1, so the files are
  // contiguous from here. After a problem the scan is incomplete and these two fields mean little.
  line.files = argv + optind;
  line.file_count = argc - optind;
  // Tested after the loop because the two options may come in either order; an earlier problem
  // keeps its message.
  if (line.problem[0] == '\0' && line.output_path != nullptr && line.output_dir != nullptr) {
    std::snprintf(line.problem, sizeof line.problem,
                  "--output and --output-dir cannot be given together");
  }
  return line;
}

void PrintUsage(std::FILE* stream, const FilterEngine& engine) {
  std::fprintf(stream, "usage: %s %s %s INPUT.wav\n", engine.program_name, UsageOptions(),
               engine.file_argument);
}

void PrintOptionHelp(std::FILE* stream) {
  constexpr int kHelpColumn = 24;
  for (const OptionRow& row : kOptions) {
    char names[64];
    int used = row.short_name != '\0' ? std::snprintf(names, sizeof names, "  -%c, --%s",
                                                      row.short_name, row.long_name)
                                      : std::snprintf(names, sizeof names, "  --%s", row.long_name);
    if (row.value_name != nullptr) {
      std::snprintf(names + used, sizeof names - used, " %s", row.value_name);
    }
    // Pads the names to 23 characters and adds a space, so the help starts at column 24. The
    // longest, "  -d, --output-dir DIR", takes 22; a name past 23 would shift the text without
    // PrintWrapped knowing.
    std::fprintf(stream, "%-*s ", kHelpColumn - 1, names);
    PrintWrapped(stream, row.help, kHelpColumn, kHelpColumn);
  }
}

bool CommandLineUsable(const CommandLine& line, const FilterEngine& engine) {
  if (line.problem[0] != '\0') {
    ReportError("%s (usage: %s %s %s INPUT.wav)", line.problem, engine.program_name, UsageOptions(),
                engine.file_argument);
    return false;
  }
  // Two files are the minimum with --output-dir as well: the coefficients and at least one input.
  if (line.file_count >= kUsedFiles) return true;
  // Scripts may look for these first lines, which stood alone before the
  // usage was added after them.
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
  if (line.output_dir != nullptr || line.file_count <= kUsedFiles) return;
  const char* first = line.files[kUsedFiles];
  // Five files leave three extra: the first is named and `more` is 2.
  const int more = line.file_count - kUsedFiles - 1;
  if (more == 0) {
    ReportWarning("%s: ignored; one WAV file per run", first);
  } else {
    ReportWarning("%s (and %d more): ignored; one WAV file per run", first, more);
  }
}

void PrintWrapped(std::FILE* stream, const char* text, int column, int indent) {
  constexpr int kHelpWidth = 88;
  for (int length = static_cast<int>(std::strlen(text)); column + length > kHelpWidth;) {
    // The space at `cut` is not printed, so it may stand right at the limit. The --keep-metadata
    // help has 77 characters and starts at column 24: `cut` begins at 64, inside "into", and backs
    // up to the space at 61. The remaining 15 characters fit on the next line.
    int cut = kHelpWidth - column;
    while (cut > 0 && text[cut] != ' ') --cut;
    if (cut == 0) break;  // a word longer than the line: printed whole
    std::fprintf(stream, "%.*s\n%*s", cut, text, indent, "");
    text += cut + 1;
    length -= cut + 1;
    column = indent;
  }
  std::fprintf(stream, "%s\n", text);
}
