// What a program hands the window module: the run state the plots are drawn
// from. The module, which links the window and image libraries, is loaded
// only when there is a display to show the window on, so that a run without
// one loads none of them.
#pragma once

#include <cstdint>

constexpr const char* kWindowTitle = "Waveform";

struct WindowRequest {
  int32_t size;         // sizeof (WindowRequest), checked by the module
  const float* input;   // iw
  const float* output;  // ow
  int32_t points;       // dotn
  int32_t full_scale;   // yrng
  float sample_rate;    // Fsamp
  int32_t encoding;     // sample_encoding
};

// The module's entry: draws both plots and shows them until a key is
// pressed; returns 0, or -1 for a request it does not understand.
extern "C" int ShowWaveformWindow(const WindowRequest* request);
using ShowWaveformWindowFn = int (*)(const WindowRequest* request);
constexpr const char* kShowWindowSymbol = "ShowWaveformWindow";
