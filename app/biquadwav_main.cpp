// biquadwav COEFFICIENTS.txt INPUT.wav
// Filters INPUT.wav through a cascade of biquad sections into out.wav.
#include "app/driver.h"
#include "app/one_thread.h"
#include "biquad/biquad.h"

int main(int argc, char** argv) {
  RestoreProcessors();
  const FilterEngine engine{
      "biquadwav",
      "COEFFICIENTS.txt",
      "Filters INPUT.wav through a cascade of up to 8 biquad sections (Direct Form I).\n"
      "COEFFICIENTS.txt: one number per line, a0 a1 a2 b1 b2 for each section, for\n"
      "  y[n] = a0 x[n] + a1 x[n-1] + a2 x[n-2] - b1 y[n-1] - b2 y[n-2].\n",
      biquad::TxtLoad,
      biquad::ClearRegisters,
      biquad::FilterBatch,
      biquad::LivePairState};
  return RunProgram(engine, argc, argv);
}
