// canvas_check biquad|fir COEFFICIENTS WAV CAPTURE.xwd
// Draws the canvas a run on these files shows, in this process and with the
// programs' own code, and looks for it, pixel for pixel, in a capture of the
// screen. Exit status 0 when it is there.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "app/window.h"
#include "biquad/biquad.h"
#include "fir/fir.h"
#include "tests/xwd_image.h"
#include "wav/get_put_wav_info.h"

namespace fs = std::filesystem;

namespace {

// The plot's points and their spacing, as this check knows them: set here,
// not taken from the run state the program starts with, so that a wrong
// start value shows as a canvas that differs.
constexpr int kPlottedPoints = 500;
constexpr int kPixelsPerPoint = 1;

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

bool MatchesAt(const cv::Mat& screen, const cv::Mat& canvas, int ox, int oy,
               const std::vector<cv::Point>& probes) {
  for (const cv::Point& p : probes) {
    if (screen.at<cv::Vec3b>(oy + p.y, ox + p.x) != canvas.at<cv::Vec3b>(p)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: canvas_check biquad|fir COEFFICIENTS WAV CAPTURE.xwd\n", stderr);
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
        return 0;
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
