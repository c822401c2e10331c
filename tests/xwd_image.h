// Reads a screen capture in X window dump (xwd) format.
#pragma once

#include <opencv2/core.hpp>
#include <string>

// The capture as an 8-bit BGR image; empty when the file is not a
// TrueColor xwd dump of 24 or 32 bits per pixel.
cv::Mat ReadXwd(const std::string& path);
