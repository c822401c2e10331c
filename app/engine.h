// The one interface between the driver and a program's filter engine.
#pragma once

#include "app/engine_operations.h"

struct FilterEngine {
  const char* program_name;
  const char* file_argument;  // the first argument in the usage: "COEFFICIENTS.txt"
  const char* summary;        // what the program does, for --help
  // Loads the coefficient file and prints the count line; false (after
  // printing why) when the file cannot be used.
  bool (*load)(const char* path);
  // Brings the engine's state to rest before the first frame.
  void (*clear_state)();
  // Filters a batch of frames, exactly as that many calls of the engine's
  // per-frame filter would.
  BatchFilterFn filter_block;
  // Where the state of the channel pair being filtered is (files of more
  // than two channels filter each pair with state of its own).
  PairStateFn pair_state;
};
