// Runs a built program as a child process with its output captured.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/scratch_dir.h"

struct Outcome {
  int status = -1;       // exit status, or -1 when ended by a signal
  int signal = 0;        // the signal that ended it
  std::string out, err;  // what it printed on stdout and stderr
};

class ChildProcess {
 public:
  // Starts argv[0] with argv in `dir`, stdin closed, DISPLAY removed from
  // the environment unless `display` names one.
  ChildProcess(const std::vector<std::string>& argv, const std::string& dir,
               const std::string& display = "");
  ~ChildProcess();
  void Signal(int signal_number);
  Outcome Wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  ScratchDir capture_;  // where stdout and stderr are collected
};

// Starts, waits, returns.
Outcome RunProgram(const std::vector<std::string>& argv, const std::string& dir);
