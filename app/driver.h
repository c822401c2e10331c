// The run sequence both programs share.
#pragma once

#include "app/engine.h"

// Exit statuses.
constexpr int kExitKeyPressed = 0;  // also after --help and --version
constexpr int kExitWritten = 0;     // --no-window: the output is written
constexpr int kExitInputUnusable = 1;
constexpr int kExitOutputFailed = 2;
constexpr int kExitNoWindow = 3;
constexpr int kExitUsage = 255;

// Loads the coefficients of the command line's first file, filters the WAV
// file named by its second into "out.wav" (or the file -o names), and shows
// input and output until a key is pressed.
int RunProgram(const FilterEngine& engine, int argc, char** argv);
