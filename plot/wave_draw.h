// One framed, labelled plot of dotn captured samples (run state).
#pragma once

#include <opencv2/core.hpp>

constexpr int kPlotWidth = 500;       // pixels from the left edge to the right edge
constexpr int kPlotHalfHeight = 100;  // pixels from the zero line to the top edge

// Draws the labels, the grey frame with its zero line and quarter divisions,
// and the trace of `samples` in `colour`. (x0, y0) is the left end of the
// zero line; positive samples go up, plot_full_scale reaching the top edge.
void WaveDraw(cv::Mat& canvas, int x0, int y0, const float* samples, const cv::Scalar& colour);

// The texts of the amplitude labels (the full scale) and of the time labels
// for the middle and the end of the plot (dotn points at Fsamp, in seconds).
// 8- and 16-bit labels stand in fixed columns; those of wider and float
// samples are aligned to the frame.
struct PlotLabels {
  char top[16], bottom[16], half_time[16], full_time[16];
  bool right_aligned = false;
};
PlotLabels FormatPlotLabels();

// The trace's vertical offset for one sample: -H * sample / plot_full_scale
// in single precision, truncated toward zero and kept within the frame.
int PlotOffset(float sample);
