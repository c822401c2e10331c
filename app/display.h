// The window "Waveform".
#pragma once

#include <opencv2/core.hpp>

constexpr const char* kWindowTitle = "Waveform";

// True when a display can be opened for the window.
bool DisplayAvailable();

// Shows `canvas` in the window until a key is pressed. A window the user
// closes comes back on the next pass.
void ShowUntilKey(const cv::Mat& canvas);
