// Runs a built program as a child process with its output captured.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/scratch_dir.h"

struct Outcome {
  int status = -1;       // exit status, or -1 when ended by a signal
  int signal = 0;        // the signal that ended it
  std::string out, err;  // what it printed on stdout and stderr
};

struct ChildOptions {
  std::string display;                 // DISPLAY for the child; none when empty
  long file_size_limit = -1;           // RLIMIT_FSIZE in bytes; -1: none
  bool ignore_sigxfsz = false;         // start with SIGXFSZ ignored
  bool as_nobody = false;              // when root, run as the user nobody
  bool stdout_to_closed_pipe = false;  // stdout a pipe nobody reads: writes raise SIGPIPE
  std::string preload;                 // LD_PRELOAD for the child; none when empty
  std::string asan_options;            // added to ASAN_OPTIONS (builds under AddressSanitizer)
  // As root: each file (first) bound over a path under /proc (second) in a
  // mount namespace of the child's own, so that the machine's settings stay
  // as they are. A child that cannot have it ends with status 122.
  std::vector<std::pair<std::string, std::string>> bound_over_proc;
};

class ChildProcess {
 public:
  // Starts argv[0] with argv in `dir`, stdin from /dev/null.
  ChildProcess(const std::vector<std::string>& argv, const std::string& dir,
               const ChildOptions& options = {});
  ~ChildProcess();
  void Signal(int signal_number);
  Outcome Wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  ScratchDir capture_;   // where stdout and stderr are collected
  ScratchDir readable_;  // files the child may need to read as another user
};

// Starts, waits, returns.
Outcome RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                   const ChildOptions& options = {});
