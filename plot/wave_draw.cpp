/*
 * Draws one plot in three layers, labels, then grid, then trace, so that the trace covers the grid
 * lines it crosses. Everything is placed relative to (x0, y0), with y growing downward as in any
 * OpenCV image. The point count, sample rate and amplitude scale are read from the run state on
 * every call, so they have to be set before drawing.
 */
#include "plot/wave_draw.h"

#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "app/run_state.h"
#include "app/truncation.h"

namespace {

const cv::Scalar kLabelColour(0, 0, 0);
const cv::Scalar kGridColour(100, 100, 100);
constexpr int kLabelGap = 6;  // pixels from the end of an amplitude label to the frame

constexpr double kFontScale = 0.5;

// putText takes (x, y) as the left end of the text's baseline, so the letters stand above y.
void Label(cv::Mat& canvas, const char* text, int x, int y, double scale = kFontScale) {
  cv::putText(canvas, text, cv::Point(x, y), cv::FONT_HERSHEY_SIMPLEX, scale, kLabelColour, 1,
              cv::LINE_8);
}

// An amplitude label of a wider file, ending where the 16-bit ones end,
// clear of the frame, and made smaller if it would not fit on the canvas.
void RightAlignedLabel(cv::Mat& canvas, const char* text, int right, int y) {
  constexpr int kCanvasMargin = 2;
  int baseline = 0;
  double scale = kFontScale;
  int width = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline).width;
  if (width > right - kCanvasMargin) {
    // With right at 52 and a text 60 pixels wide, the scale becomes 0.5 * 50 / 60, about 0.417.
    // The cast matters: 50 / 60 in integers would be 0.
    scale *= static_cast<double>(right - kCanvasMargin) / width;
    // Measured again, since the start of the text is found by going back from its right end by the
    // width actually drawn.
    width = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline).width;
  }
  Label(canvas, text, right - width, y, scale);
}

void Line(cv::Mat& canvas, int x1, int y1, int x2, int y2, const cv::Scalar& colour) {
  cv::line(canvas, cv::Point(x1, y1), cv::Point(x2, y2), colour, 1, cv::LINE_8, 0);
}

// Amplitude labels on the left, time labels in seconds below.
void DrawLabels(cv::Mat& canvas, int x0, int y0) {
  constexpr int W = kPlotWidth, H = kPlotHalfHeight;
  const PlotLabels labels = FormatPlotLabels();
  if (labels.right_aligned) {
    RightAlignedLabel(canvas, labels.top, x0 - kLabelGap, y0 - H - 8);
    RightAlignedLabel(canvas, labels.bottom, x0 - kLabelGap, y0 + H - 8);
  } else {
    Label(canvas, labels.top, x0 - 70, y0 - H - 8);
    Label(canvas, labels.bottom, x0 - 70, y0 + H - 8);
  }
  Label(canvas, "0", x0 - 20, y0 - 8);
  Label(canvas, labels.half_time, x0 + W / 2 - 30, y0 + H + 15);
  Label(canvas, labels.full_time, x0 + W - 30, y0 + H + 15);
  Label(canvas, "[s]", x0 + W + 60, y0 + H + 15);
  Label(canvas, "0", x0 + 10, y0 + H + 15);
}

void DrawGrid(cv::Mat& canvas, int x0, int y0) {
  constexpr int W = kPlotWidth, H = kPlotHalfHeight;
  Line(canvas, x0, y0, x0 + W, y0, kGridColour);
  Line(canvas, x0, y0 - H, x0 + W, y0 - H, kGridColour);
  Line(canvas, x0, y0 + H, x0 + W, y0 + H, kGridColour);
  for (int x : {0, W / 4, W / 2, (3 * W) / 4, W}) {
    Line(canvas, x0 + x, y0 - H, x0 + x, y0 + H, kGridColour);
  }
}

void DrawTrace(cv::Mat& canvas, int x0, int y0, const float* samples, const cv::Scalar& colour) {
  // dotn points make dotn - 1 segments; the bound keeps samples[i + 1] inside the dotn samples,
  // and with 0 or 1 points nothing is drawn.
  for (int i = 0; i + 1 < dotn; ++i) {
    Line(canvas, x0 + i * xstep, y0 + PlotOffset(samples[i]), x0 + (i + 1) * xstep,
         y0 + PlotOffset(samples[i + 1]), colour);
  }
}

}  // namespace

PlotLabels FormatPlotLabels() {
  // The halving is in integers, so an odd count rounds down: 5 points give the time of point 2.
  const float half_time = static_cast<float>(dotn / 2) / Fsamp;
  const float full_time = static_cast<float>(dotn) / Fsamp;
  PlotLabels labels;
  if (amplitude_labels == AmplitudeLabels::kFraction) {
    const double full_scale = plot_full_scale;
    labels.right_aligned = true;
    std::snprintf(labels.top, sizeof labels.top, "%.4f", full_scale);
    std::snprintf(labels.bottom, sizeof labels.bottom, "%.4f", -full_scale);
  } else if (amplitude_labels == AmplitudeLabels::kMillions) {
    // 24- and 32-bit full scales, in millions, as wide as the 16-bit labels.
    labels.right_aligned = true;
    // Four significant digits: a full scale of 8388608 reads 8.389M.
    std::snprintf(labels.top, sizeof labels.top, "%.4gM", plot_full_scale / 1e6);
    std::snprintf(labels.bottom, sizeof labels.bottom, "%.4gM", -plot_full_scale / 1e6);
  } else {
    std::snprintf(labels.top, sizeof labels.top, "%7d", yrng);
    std::snprintf(labels.bottom, sizeof labels.bottom, "%6d", -yrng);
  }
  std::snprintf(labels.half_time, sizeof labels.half_time, "%7.4f", static_cast<double>(half_time));
  std::snprintf(labels.full_time, sizeof labels.full_time, "%7.4f", static_cast<double>(full_time));
  return labels;
}

int PlotOffset(float sample) {
  // The minus sign turns positive samples upward: half of full scale gives -50, and 0.999 of it
  // gives -99.9, truncated to -99.
  const float scaled = (static_cast<float>(-kPlotHalfHeight) * sample) / plot_full_scale;
  const int32_t offset = TruncateToInt32(scaled);
  // Samples beyond full scale are flattened onto the frame's edge: twice full scale gives -200,
  // held at -100.
  if (offset > kPlotHalfHeight) return kPlotHalfHeight;
  if (offset < -kPlotHalfHeight) return -kPlotHalfHeight;
  return offset;
}

void WaveDraw(cv::Mat& canvas, int x0, int y0, const float* samples, const cv::Scalar& colour) {
  DrawLabels(canvas, x0, y0);
  DrawGrid(canvas, x0, y0);
  DrawTrace(canvas, x0, y0, samples, colour);
}
