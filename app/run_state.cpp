/*
 * Defines the variables shared across the run and sets them back on request. Each start value
 * stands twice, in its definition and in ResetRunState, so a new or changed variable needs both
 * places edited. Those without an initialiser start at zero, as static storage does.
 */
#include "app/run_state.h"

#include <algorithm>
#include <iterator>

int32_t samplingfreq;
float Fsamp;
int32_t bytes_per_sec;
int16_t chbytes_per_sample;
int16_t bitlength;
int16_t mono1_stereo2;
uint64_t totalbytes;
int16_t bytes_per_sample;
uint64_t wavesize;
float timelength;
SampleEncoding sample_encoding = SampleEncoding::kPcm16;
bool extensible_format;
uint32_t channel_mask;
ByteOrder byte_order = ByteOrder::kLittleEndian;

float InDataL;
float InDataR;
float OutDataL;
float OutDataR;

float iw[kCaptureFrames];
float ow[kCaptureFrames];

int32_t dotn = kCaptureFrames;
int32_t xstep = 1;
float plot_full_scale = 10000.0f;
AmplitudeLabels amplitude_labels = AmplitudeLabels::kColumns;
int32_t yrng = 10000;

void ResetRunState() {
  samplingfreq = 0;
  Fsamp = 0;
  bytes_per_sec = 0;
  chbytes_per_sample = 0;
  bitlength = 0;
  mono1_stereo2 = 0;
  totalbytes = 0;
  bytes_per_sample = 0;
  wavesize = 0;
  timelength = 0;
  sample_encoding = SampleEncoding::kPcm16;
  extensible_format = false;
  channel_mask = 0;
  byte_order = ByteOrder::kLittleEndian;
  InDataL = InDataR = OutDataL = OutDataR = 0;
  // Cleared to the end, because a following run with fewer than kCaptureFrames frames could
  // otherwise leave old samples in the tail.
  std::fill(std::begin(iw), std::end(iw), 0.0f);
  std::fill(std::begin(ow), std::end(ow), 0.0f);
  dotn = kCaptureFrames;
  xstep = 1;
  plot_full_scale = 10000.0f;
  amplitude_labels = AmplitudeLabels::kColumns;
  yrng = 10000;
}
