#include "app/window.h"

#include <cstdlib>
#include <opencv2/highgui.hpp>
#include <string>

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

// Whether the image library was built with its Qt window inside it.
bool QtWindowBuiltIn() {
  const std::string& build = cv::getBuildInformation();
  const size_t gui = build.find("GUI:");
  if (gui == std::string::npos) return false;
  const size_t value = build.find_first_not_of(' ', gui + 4);
  return value != std::string::npos && build.compare(value, 2, "QT") == 0;
}

// Settings that make the window come up sooner; the user's own stand.
void PrepareWindowLibraries() {
  // A 2D image needs no OpenGL: without it Qt does not load a software
  // OpenGL stack before showing the window.
  setenv("QT_XCB_GL_INTEGRATION", "none", 0);
  // Before the first window, the image library looks for window plugins
  // by listing its whole library directory (thousands of files, each
  // looked up), then falls back on the window built into it. Named, the
  // built-in Qt window is taken at once.
  if (QtWindowBuiltIn()) setenv("OPENCV_UI_BACKEND", "QT", 0);
}

}  // namespace

cv::Mat NewCanvas() {
  // Two plots are no work for a pool of threads, and the program is one
  // thread from start to exit.
  cv::setNumThreads(0);
  // Its 1.2 MB, faulted in and filled, are 0.6 ms of a run.
  return cv::Mat();
}

void DrawPlots(cv::Mat& canvas) {
  canvas.create(kCanvasHeight, kCanvasWidth, CV_8UC3);
  canvas.setTo(kWhite);
  WaveDraw(canvas, 80, 160, iw, kInputColour);
  WaveDraw(canvas, 80, 410, ow, kOutputColour);
}

void ShowUntilKey(const cv::Mat& canvas) {
  PrepareWindowLibraries();
  for (;;) {
    cv::namedWindow(kWindowTitle, cv::WINDOW_AUTOSIZE);
    cv::imshow(kWindowTitle, canvas);
    if (cv::waitKey(kKeyWaitMs) >= 0) return;
  }
}
