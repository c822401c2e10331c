// The command line, as GNU tools take one:
//   PROGRAM [OPTION]... COEFFICIENTS.txt INPUT.wav
//   PROGRAM [OPTION]... -d DIR COEFFICIENTS.txt INPUT.wav...
// options before, between or after the two files, "--" ending them; and the
// mistakes made with it. Every option is one row of kOptions, which drives
// the parsing, the usage line and the help.
#pragma once

#include <cstddef>
#include <cstdio>

#include "app/engine.h"

struct CommandLine {
  char** files = nullptr;  // the arguments that are not options, in order
  int file_count = 0;
  const char* output_path = nullptr;  // -o, --output: null for "out.wav"; "-" for stdout
  const char* output_dir = nullptr;   // -d, --output-dir: each input to DIR/NAME
  bool no_window = false;             // --no-window
  bool keep_metadata = false;         // --keep-metadata
  const char* plot_path = nullptr;    // --plot: the canvas as a PNG too; null for none
  bool help = false, version = false;
  // What makes the line unusable (an unknown option, -o without a file),
  // to follow the program's name; empty when nothing does.
  char problem[320] = "";
};

struct OptionRow {
  char short_name;        // '\0' for none
  const char* long_name;  // without its "--"
  // The option's value: its name in the usage and help ("FILE") and what a
  // missing one is called ("a file name"); null for an option without one.
  const char* value_name;
  const char* value_noun;
  // Where the option puts what it says: a flag it sets, or its value.
  bool CommandLine::*flag;
  const char* CommandLine::*value;
  bool in_usage;     // shown in the usage line, not only in the help
  const char* help;  // the help's line for it
};

extern const OptionRow kOptions[];
extern const size_t kOptionCount;

// Reads the options out of argv (reordering it); prints nothing.
CommandLine ReadCommandLine(int argc, char** argv);

// "usage: PROGRAM [-o FILE] [--no-window] COEFFICIENTS.txt INPUT.wav"
void PrintUsage(std::FILE* stream, const FilterEngine& engine);

// Prints `text`, which starts at `column`, in lines that end by column 88,
// the later ones indented to `indent`.
void PrintWrapped(std::FILE* stream, const char* text, int column, int indent);

// One line per option: its names, its value and what it does.
void PrintOptionHelp(std::FILE* stream);

// False after printing the usage message: an option is wrong, or a file
// argument is missing.
bool CommandLineUsable(const CommandLine& line, const FilterEngine& engine);

// False after reporting that the coefficient file is a WAV file: the two
// arguments were given the wrong way round.
bool CoefficientFileComesFirst(const char* coefficient_path, const FilterEngine& engine);

// Warns, once, about the file arguments after the WAV file, which are
// ignored (without --output-dir).
void WarnAboutExtraArguments(const CommandLine& line);
