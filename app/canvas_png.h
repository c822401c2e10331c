// The canvas as a PNG file: the picture the window shows.
#pragma once

#include <opencv2/core.hpp>

// Writes `canvas` (8-bit, 3 channels, blue-green-red) to `path` as an 8-bit
// RGB PNG, by the output's rules: a temporary file beside it, renamed over
// it once complete, so a failure leaves the previous file as it was. The
// bytes depend on the pixels alone (no time or text chunk). False after
// reporting on stderr why it cannot be written.
bool WriteCanvasPng(const cv::Mat& canvas, const char* path);
