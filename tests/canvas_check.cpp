// canvas_check biquad|fir COEFFICIENTS WAV CAPTURE.xwd [PICTURE.ppm]
// Draws the canvas a run on these files shows, in this process and with the
// programs' own code, and looks for it, pixel for pixel, in a capture of the
// screen. With PICTURE.ppm (the run's PNG as an independent reader decoded
// it), the picture must also be what the screen shows there, pixel for
// pixel. Exit status 0 when both hold.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "app/window.h"
#include "biquad/biquad.h"
#include "fir/fir.h"
#include "tests/wav_builder.h"
#include "tests/xwd_image.h"
#include "wav/get_put_wav_info.h"

namespace fs = std::filesystem;

namespace {

// The plot's points and their spacing, as this check knows them: set here,
// not taken from the run state the program starts with, so that a wrong
// start value shows as a canvas that differs.
constexpr int kPlottedPoints = 500;
constexpr int kPixelsPerPoint = 1;
constexpr int kCanvasWidth = 720, kCanvasHeight = 570;

// Runs the stream in a scratch directory, so out.wav lands there.
bool StreamInScratch(const std::string& engine, const std::string& coefficients,
                     const std::string& wav) {
  std::string scratch = (fs::temp_directory_path() / "canvas-check-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) return false;
  const fs::path home = fs::current_path();
  fs::current_path(scratch);
  bool ok;
  if (engine == "biquad") {
    ok = biquad::TxtLoad(coefficients.c_str());
    biquad::ClearRegisters();
    ok = ok && GetPutWavInfo(wav.c_str(), biquad::FilterBatch, biquad::LivePairState) ==
                   WavResult::kWritten;
  } else {
    ok = fir::TxtLoad(coefficients.c_str(), fir::hh) &&
         GetPutWavInfo(wav.c_str(), fir::FilterBatch, fir::LivePairState) == WavResult::kWritten;
  }
  fs::current_path(home);
  fs::remove_all(scratch);
  return ok;
}

// A binary PPM as png_image.py writes it ("P6\nW H\n255\n", then RGB), as
// an 8-bit BGR image; empty when it is not one.
cv::Mat ReadPpm(const std::string& path) {
  const std::string bytes = testwav::ReadFile(path);
  int width = 0, height = 0, max = 0, header = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &max, &header) != 3 ||
      max != 255 || width <= 0 || height <= 0) {
    return {};
  }
  ++header;  // the one whitespace byte after the maximum
  if (bytes.size() != static_cast<size_t>(header) + size_t(width) * height * 3) return {};
  cv::Mat rgb(height, width, CV_8UC3, const_cast<char*>(bytes.data() + header)), bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

// Whether `picture` is, pixel for pixel, what `screen` shows at (ox, oy).
bool PictureShownAt(const cv::Mat& screen, const cv::Mat& picture, int ox, int oy) {
  if (ox + picture.cols > screen.cols || oy + picture.rows > screen.rows) return false;
  const cv::Mat shown = screen(cv::Rect(ox, oy, picture.cols, picture.rows));
  return cv::countNonZero(cv::Mat(shown != picture).reshape(1)) == 0;
}

bool MatchesAt(const cv::Mat& screen, const cv::Mat& canvas, int ox, int oy,
               const std::vector<cv::Point>& probes) {
  for (const cv::Point& p : probes) {
    if (screen.at<cv::Vec3b>(oy + p.y, ox + p.x) != canvas.at<cv::Vec3b>(p)) return false;
  }
  return true;
}

// The picture against the window's canvas at (ox, oy) on the screen.
int CheckPicture(const char* path, const cv::Mat& screen, int ox, int oy) {
  const cv::Mat picture = ReadPpm(path);
  if (picture.empty()) {
    std::fprintf(stderr, "canvas_check: %s is not a binary PPM\n", path);
    return 2;
  }
  if (picture.cols != kCanvasWidth || picture.rows != kCanvasHeight) {
    std::fprintf(stderr, "canvas_check: the picture is %dx%d, the window %dx%d\n", picture.cols,
                 picture.rows, kCanvasWidth, kCanvasHeight);
    return 1;
  }
  if (!PictureShownAt(screen, picture, ox, oy)) {
    std::fputs("canvas_check: the picture differs from the window's canvas\n", stderr);
    return 1;
  }
  std::puts("the picture is the window's canvas");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fputs("usage: canvas_check biquad|fir COEFFICIENTS WAV CAPTURE.xwd [PICTURE.ppm]\n",
               stderr);
    return 2;
  }
  const std::string coefficients = fs::absolute(argv[2]), wav = fs::absolute(argv[3]);
  if (!StreamInScratch(argv[1], coefficients, wav)) {
    std::fputs("canvas_check: the run failed\n", stderr);
    return 2;
  }
  dotn = kPlottedPoints;
  xstep = kPixelsPerPoint;
  cv::Mat canvas = NewCanvas();
  DrawPlots(canvas);
  const cv::Mat screen = ReadXwd(argv[4]);
  if (screen.empty()) {
    std::fprintf(stderr, "canvas_check: %s is not a usable xwd capture\n", argv[4]);
    return 2;
  }

  // Compare the drawn pixels first: a wrong offset fails within a few.
  std::vector<cv::Point> drawn, all;
  for (int y = 0; y < canvas.rows; ++y) {
    for (int x = 0; x < canvas.cols; ++x) {
      all.emplace_back(x, y);
      if (canvas.at<cv::Vec3b>(y, x) != cv::Vec3b(255, 255, 255)) drawn.emplace_back(x, y);
    }
  }
  for (int oy = 0; oy + canvas.rows <= screen.rows; ++oy) {
    for (int ox = 0; ox + canvas.cols <= screen.cols; ++ox) {
      if (MatchesAt(screen, canvas, ox, oy, drawn) && MatchesAt(screen, canvas, ox, oy, all)) {
        std::printf("canvas found at %d,%d\n", ox, oy);
        return argc == 6 ? CheckPicture(argv[5], screen, ox, oy) : 0;
      }
    }
  }
  std::fputs("canvas_check: the canvas is not on the screen\n", stderr);
  if (const char* dump = std::getenv("CANVAS_CHECK_DUMP")) {
    cv::imwrite(std::string(dump) + "-expected.png", canvas);
    cv::imwrite(std::string(dump) + "-screen.png", screen);
  }
  return 1;
}
