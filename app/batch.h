// The inputs of a run with --output-dir: each is filtered into DIR under
// its own file name. Which of them cannot be is decided before anything is
// written, so that no output replaces an input still to be read.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

struct BatchInput {
  const char* path;
  std::string output;   // DIR/NAME
  std::string picture;  // PICTURES/NAME.png with --plot PICTURES; empty without
  std::string refusal;  // why it is not filtered; empty when it is
};

// False after reporting that `directory`, or `picture_directory` (null
// for none), is not one to write into. Else `inputs` holds every one of
// `paths`, in order: refused where its name gives no file, where another
// input has the same name, or where its output is an existing file that is
// an input of the run (the coefficient file included).
bool PlanBatch(const char* directory, const char* picture_directory, const char* coefficient_path,
               char* const* paths, int count, std::vector<BatchInput>* inputs);

// Why the picture `picture` cannot be written where it is named: it would
// go to stdout, or take the place of the input, the coefficient file or the
// output; "" when none of these.
std::string PictureClash(const char* picture, const char* output, const char* input,
                         const char* coefficient_path);

// The files the run's outputs were written to. A link in DIR may lead an
// output to a file that another input's output became after the plan was
// made; that input is refused at its turn rather than replace it.
class WrittenOutputs {
 public:
  // Notes the file `input`'s output is now.
  void Add(const BatchInput& input);
  // Why `input` is not filtered after all, or "".
  std::string RefusalOf(const BatchInput& input) const;

 private:
  std::map<std::pair<dev_t, ino_t>, const char*> written_;  // the input each came from
};
