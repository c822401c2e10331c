// Progress of a long run on stderr, when stderr is a terminal: shown once a
// run has taken a second, refreshed a few times a second, and wiped at the
// end so the terminal reads as if nothing had been there.
#pragma once

#include <cstdint>

class Progress {
 public:
  explicit Progress(uint64_t total_frames);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(uint64_t frames_done);

 private:
  uint64_t total_;
  bool terminal_;
  bool shown_ = false;
  double start_;
  double last_shown_ = 0;
};
