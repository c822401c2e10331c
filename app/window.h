// The canvas and the window "Waveform" it is shown in.
#pragma once

#include <opencv2/core.hpp>

constexpr const char* kWindowTitle = "Waveform";

// The canvas, as yet without pixels: DrawPlots makes them, so a run that
// shows no window never pays for them. From here on the image library runs
// its loops on the calling thread, without a pool of workers.
cv::Mat NewCanvas();

// Makes `canvas` white at the window's size and draws the input capture
// (red, above) and the output capture (blue, below).
void DrawPlots(cv::Mat& canvas);

// Shows `canvas` in the window until a key is pressed. A window the user
// closes comes back on the next pass.
void ShowUntilKey(const cv::Mat& canvas);
