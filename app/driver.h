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

// Loads the coefficients named by argv[1], filters the WAV file named by
// argv[2] into "out.wav", and shows input and output until a key is pressed.
int RunProgram(const FilterEngine& engine, int argc, char** argv);
