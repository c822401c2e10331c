// Fuzz target: the FIR tap loader, then enough frames through the loaded
// taps to wrap the ring buffer.
#include "fir/fir.h"
#include "tests/fuzz/fuzz_coefficient_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = MemoryFile(data, size);
  if (!fir::TxtLoad(path.c_str(), fir::hh)) return 0;
  fir::ClearHistory();
  float left, right;
  for (int n = 0; n < fir::TapN + 3; ++n) {
    fir::filter(&left, &right, static_cast<float>(n % 7), -1.0f);
  }
  return 0;
}
