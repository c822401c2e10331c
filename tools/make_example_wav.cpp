// make_example_wav OUT.wav [SECONDS]
// Writes a 16-bit stereo 44.1 kHz test signal: a sweep from 50 Hz to 15 kHz
// on the left, a 440 Hz tone with its odd harmonics on the right, and a
// little deterministic noise on both, so a low-pass visibly changes them.
// Both stay within +-10000, the plot's full scale for 16-bit files.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "wav/fields.h"
#include "wav/output_header.h"
#include "wav/stream_description.h"
#include "wav/wav_header.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A small linear congruential generator: the same noise on every machine.
double Noise(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return static_cast<double>(*state >> 8) / 16777216.0 - 0.5;
}

int16_t ToSample(double value) {
  return static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, value))));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: make_example_wav OUT.wav [SECONDS]\n", stderr);
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
  const uint32_t frames = static_cast<uint32_t>(seconds * kRate);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  WavHeader header;
  header.channels = 2;
  header.sample_rate = kRate;
  header.byte_rate = kRate * 4;
  header.block_align = 4;
  header.bits_per_sample = 16;
  header.encoding = SampleEncoding::kPcm16;
  header.data_size = frames * 4;
  SetStreamDescription(header);
  WriteOutputHeader(out, header.data_size);

  uint32_t noise = 1;
  const double f0 = 50.0, f1 = 15000.0;
  for (uint32_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / kRate;
    // Exponential sweep: the phase is the integral of f0 * (f1/f0)^(t/T).
    const double k = std::log(f1 / f0) / seconds;
    const double sweep = std::sin(2 * kPi * f0 * (std::exp(k * t) - 1) / k);
    double tone = 0;
    for (int h = 1; h <= 9; h += 2) tone += std::sin(2 * kPi * 440.0 * h * t) / h;
    put_ushort(ToSample(8000 * sweep + 2000 * Noise(&noise)), out);
    put_ushort(ToSample(6500 * tone + 2000 * Noise(&noise)), out);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
