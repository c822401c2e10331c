// The window module's entry. The module has a run state of its own, filled
// from the request.
#include <algorithm>
#include <iterator>

#include "app/run_state.h"
#include "app/window.h"

extern "C" __attribute__((visibility("default"))) int ShowWaveformWindow(
    const WindowRequest* request) {
  if (request == nullptr || request->size != static_cast<int32_t>(sizeof(WindowRequest)) ||
      request->points < 0 || request->points > kCaptureFrames) {
    return -1;
  }
  std::copy(request->input, request->input + kCaptureFrames, std::begin(iw));
  std::copy(request->output, request->output + kCaptureFrames, std::begin(ow));
  dotn = request->points;
  yrng = request->full_scale;
  Fsamp = request->sample_rate;
  sample_encoding = static_cast<SampleEncoding>(request->encoding);
  // The image library's loops run on this thread: no pool of workers for
  // drawing two plots.
  cv::setNumThreads(0);
  cv::Mat canvas = NewCanvas();
  DrawPlots(canvas);
  ShowUntilKey(canvas);
  return 0;
}
