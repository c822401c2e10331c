#include "wav/progress.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "app/report.h"

namespace {

constexpr double kQuietSeconds = 1.0;    // runs shorter than this show nothing
constexpr double kRefreshSeconds = 0.25;

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace

Progress::Progress(uint64_t total_frames)
    : total_(total_frames), terminal_(isatty(STDERR_FILENO) == 1), start_(Now()) {}

Progress::~Progress() {
  if (shown_) std::fputs("\r\033[K", stderr);
}

void Progress::Update(uint64_t frames_done) {
  if (!terminal_ || total_ == 0) return;
  const double now = Now();
  if (now - start_ < kQuietSeconds || now - last_shown_ < kRefreshSeconds) return;
  last_shown_ = now;
  shown_ = true;
  std::fprintf(stderr, "\r%s: filtering %3d%%", ProgramName(),
               static_cast<int>(100 * frames_done / total_));
  std::fflush(stderr);
}
