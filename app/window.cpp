#include "app/window.h"

#include <cstdlib>
#include <opencv2/highgui.hpp>

#include "app/run_state.h"
#include "plot/wave_draw.h"

namespace {

constexpr int kCanvasWidth = 720;
constexpr int kCanvasHeight = 570;
const cv::Scalar kWhite(255, 255, 255);
const cv::Scalar kInputColour(0, 0, 255);   // red
const cv::Scalar kOutputColour(255, 0, 0);  // blue

// Long enough that the idle window costs next to nothing, short enough
// that a closed window is back at once; a key ends the wait immediately.
constexpr int kKeyWaitMs = 100;

}  // namespace

cv::Mat NewCanvas() { return cv::Mat(kCanvasHeight, kCanvasWidth, CV_8UC3, kWhite); }

void DrawPlots(cv::Mat& canvas) {
  WaveDraw(canvas, 80, 160, iw, kInputColour);
  WaveDraw(canvas, 80, 410, ow, kOutputColour);
}

void ShowUntilKey(const cv::Mat& canvas) {
  // A 2D image needs no OpenGL: without it Qt does not load a software
  // OpenGL stack before showing the window. The user's own choice stands.
  setenv("QT_XCB_GL_INTEGRATION", "none", 0);
  for (;;) {
    cv::namedWindow(kWindowTitle, cv::WINDOW_AUTOSIZE);
    cv::imshow(kWindowTitle, canvas);
    if (cv::waitKey(kKeyWaitMs) >= 0) return;
  }
}
