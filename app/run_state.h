// Process-wide run state shared by the driver, the WAV stream and the plot.
// One instance per process; every value starts at zero except the plot
// constants dotn, xstep and yrng.
#pragma once

#include <cstdint>

#include "app/plot_scale.h"
#include "wav/byte_order.h"
#include "wav/sample_encoding.h"

constexpr int kCaptureFrames = 500;  // frames of input and output kept for the plot

// Stream description, written once while the input header is read.
extern int32_t samplingfreq;  // frames per second
extern float Fsamp;           // samplingfreq as float
// The byte rate and block align as the input declares them (a compressed
// input: of its decoded stream). Part of the stream description, but read by
// nothing in the programs: the output header derives both from the channels
// and the sample width, whatever the input declared.
extern int32_t bytes_per_sec;
extern int16_t chbytes_per_sample;
extern int16_t bitlength;      // bits per single-channel sample
extern int16_t mono1_stereo2;  // channel count
// The data size and frame count are unsigned and 64-bit: a WAV data chunk
// may hold up to 4 GiB, an RF64 one more, and a signed count would turn the
// larger half into no frames. A compressed input is described as the
// 16-bit samples it decodes to.
extern uint64_t totalbytes;             // size of the data chunk as declared
extern int16_t bytes_per_sample;        // bitlength / 8
extern uint64_t wavesize;               // whole frames in the data chunk
extern float timelength;                // wavesize / Fsamp, seconds
extern SampleEncoding sample_encoding;  // how the samples are stored
extern bool extensible_format;          // the format chunk is the extensible one
extern uint32_t channel_mask;           // the extensible format's speaker positions
extern ByteOrder byte_order;            // of the header's fields and the samples (RIFX: big)

// The last frame's first two channels, input and output, as the stream
// leaves them when it ends. Nothing in the programs reads them: the engines
// take their frames in batches, through arrays the stream hands them.
extern float InDataL;
extern float InDataR;
extern float OutDataL;
extern float OutDataR;

// Left input and output of the first kCaptureFrames frames.
extern float iw[kCaptureFrames];
extern float ow[kCaptureFrames];

// Plot constants.
extern int32_t dotn;   // plotted points
extern int32_t xstep;  // pixels from one point to the next
// The sample value at the top edge of a plot, from the encoding's row, and
// how its labels show it; yrng is the same as a whole number (float's, below
// 1, truncates to 0; one past 32 bits saturates), for the fixed-column
// labels (8 and 16 bits, G.711).
extern float plot_full_scale;
extern AmplitudeLabels amplitude_labels;
extern int32_t yrng;

// Puts every variable back to its start value (for tests that run the
// stream more than once in one process).
void ResetRunState();
