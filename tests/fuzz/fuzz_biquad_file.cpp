// Fuzz target: the biquad coefficient loader, then a few frames through
// whatever cascade it loaded.
#include "biquad/biquad.h"
#include "tests/fuzz/fuzz_coefficient_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = MemoryFile(data, size);
  if (!biquad::TxtLoad(path.c_str())) return 0;
  biquad::ClearRegisters();
  float left, right;
  for (float x : {1.0f, -32768.0f, 32767.0f, 0.0f}) biquad::filter(&left, &right, x, -x);
  return 0;
}
