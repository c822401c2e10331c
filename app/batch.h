// The inputs of a run with --output-dir: each is filtered into DIR under
// its own file name. Which of them cannot be is decided before anything is
// written, so that no output replaces an input still to be read.
#pragma once

#include <string>
#include <vector>

struct BatchInput {
  const char* path;
  std::string output;   // DIR/NAME
  std::string refusal;  // why it is not filtered; empty when it is
};

// False after reporting that `directory` is not one to write into. Else
// `inputs` holds every one of `paths`, in order: refused where its name
// gives no file, where another input has the same name, or where its output
// is an existing file that is an input of the run (the coefficient file
// included).
bool PlanBatch(const char* directory, const char* coefficient_path, char* const* paths, int count,
               std::vector<BatchInput>* inputs);
