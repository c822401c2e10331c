#include "app/display.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <opencv2/highgui.hpp>

namespace {

// Long enough that the idle window costs next to nothing, short enough
// that a closed window is back at once; a key ends the wait immediately.
constexpr int kKeyWaitMs = 100;

}  // namespace

bool DisplayAvailable() {
  // The GUI library aborts the process when it finds no display, so ask X
  // first.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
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
