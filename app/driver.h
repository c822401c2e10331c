// The run sequence both programs share.
#pragma once

#include <opencv2/core.hpp>

#include "app/engine.h"

// Exit statuses.
constexpr int kExitKeyPressed = 0;  // also after --help and --version
constexpr int kExitInputUnusable = 1;
constexpr int kExitOutputFailed = 2;
constexpr int kExitNoWindow = 3;
constexpr int kExitUsage = 255;

// A white canvas of the window's size.
cv::Mat NewCanvas();
// Draws the input capture (red, above) and the output capture (blue, below).
void DrawPlots(cv::Mat& canvas);

// Loads the coefficients named by argv[1], filters the WAV file named by
// argv[2] into "out.wav", and shows input and output until a key is pressed.
int RunProgram(const FilterEngine& engine, int argc, char** argv);
