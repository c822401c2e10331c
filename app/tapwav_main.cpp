// tapwav TAPS.txt INPUT.wav
// Filters INPUT.wav through an FIR filter of up to 400 taps into out.wav.
#include "app/driver.h"
#include "app/one_thread.h"
#include "fir/fir.h"

int main(int argc, char** argv) {
  RestoreProcessors();
  const FilterEngine engine{"tapwav",
                            "TAPS.txt",
                            "Filters INPUT.wav through an FIR filter of up to 400 taps.\n"
                            "TAPS.txt: one tap per line, the tap for the newest input first, for\n"
                            "  y[n] = h[0] x[n] + h[1] x[n-1] + ... + h[N-1] x[n-N+1].\n",
                            fir::Load,
                            fir::ClearHistory,
                            fir::FilterBatch,
                            fir::LivePairState};
  return RunProgram(engine, argc, argv);
}
