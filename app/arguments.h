// The command line, as GNU tools take one:
//   PROGRAM [-o FILE] [--no-window] COEFFICIENTS.txt INPUT.wav
// options before, between or after the two files, "--" ending them; and the
// mistakes made with it.
#pragma once

#include "app/engine.h"

struct CommandLine {
  char** files = nullptr;  // the arguments that are not options, in order
  int file_count = 0;
  const char* output_path = nullptr;  // -o, --output: null for "out.wav"
  bool no_window = false;             // --no-window
  bool help = false, version = false;
  // What makes the line unusable (an unknown option, -o without a file),
  // to follow the program's name; empty when nothing does.
  char problem[320] = "";
};

// Reads the options out of argv (reordering it); prints nothing.
CommandLine ReadCommandLine(int argc, char** argv);

// False after printing the usage message: an option is wrong, or a file
// argument is missing.
bool CommandLineUsable(const CommandLine& line, const FilterEngine& engine);

// False after reporting that the coefficient file is a WAV file: the two
// arguments were given the wrong way round.
bool CoefficientFileComesFirst(const char* coefficient_path, const FilterEngine& engine);

// Warns, once, about the file arguments after the WAV file, which are
// ignored.
void WarnAboutExtraArguments(const CommandLine& line);
