// Progress of a long run on stderr, when stderr is a terminal: shown once a
// run has taken a second, refreshed a few times a second, and wiped at the
// end so the terminal reads as if nothing had been there.
#pragma once

#include <cstdint>
#include <cstdio>

class Progress {
 public:
  using Clock = double (*)();  // seconds, monotonic

  // On stderr, if it is a terminal.
  explicit Progress(uint64_t total_frames);
  // On `terminal` (nothing when null), timed by `clock`.
  Progress(uint64_t total_frames, std::FILE* terminal, Clock clock);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(uint64_t frames_done);

 private:
  uint64_t total_;
  std::FILE* terminal_;
  Clock clock_;
  double start_;
  double last_shown_ = 0;
  bool shown_ = false;
};
