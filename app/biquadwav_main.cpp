// biquadwav COEFFICIENTS.txt INPUT.wav
// Filters INPUT.wav through a cascade of biquad sections into out.wav.
#include "app/driver.h"
#include "biquad/biquad.h"

int main(int argc, char** argv) {
  const FilterEngine engine{"biquadwav", biquad::TxtLoad, biquad::ClearRegisters,
                            biquad::FilterBlock, biquad::SelectPair};
  return RunProgram(engine, argc, argv);
}
