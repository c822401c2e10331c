// One framed, labelled plot of dotn captured samples (run state).
#pragma once

#include <opencv2/core.hpp>

constexpr int kPlotWidth = 500;      // pixels from the left edge to the right edge
constexpr int kPlotHalfHeight = 100; // pixels from the zero line to the top edge

// Draws the labels, the grey frame with its zero line and quarter divisions,
// and the trace of `samples` in `colour`. (x0, y0) is the left end of the
// zero line; positive samples go up, yrng reaching the top edge.
void WaveDraw(cv::Mat& canvas, int x0, int y0, const float* samples, const cv::Scalar& colour);

// The trace's vertical offset for one sample: -H * sample / yrng in single
// precision, truncated toward zero and kept within the frame.
int PlotOffset(float sample);
