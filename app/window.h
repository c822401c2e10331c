// The window "Waveform" and the canvas shown in it.
#pragma once

#include <opencv2/core.hpp>

#include "app/window_request.h"

// A white canvas of the window's size.
cv::Mat NewCanvas();
// Draws the input capture (red, above) and the output capture (blue, below).
void DrawPlots(cv::Mat& canvas);

// Shows `canvas` in the window until a key is pressed. A window the user
// closes comes back on the next pass.
void ShowUntilKey(const cv::Mat& canvas);
