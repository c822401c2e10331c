/*
 * Shows a percentage on one terminal line that rewrites itself, held back by a quiet start and a
 * minimum interval, and erased on destruction.
 */
#include "wav/progress.h"

#include <unistd.h>

#include <ctime>

#include "app/report.h"

namespace {

constexpr double kQuietSeconds = 1.0;  // runs shorter than this show nothing
constexpr double kRefreshSeconds = 0.25;

double Monotonic() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace

Progress::Progress(uint64_t total_frames)
    : Progress(total_frames, isatty(STDERR_FILENO) == 1 ? stderr : nullptr, Monotonic) {}

Progress::Progress(uint64_t total_frames, std::FILE* terminal, Clock clock)
    : total_(total_frames), terminal_(terminal), clock_(clock), start_(clock()) {}

Progress::~Progress() {
  // Erases the line from its first column; shown_ is set only past Update's null check, so
  // terminal_ is valid here.
  if (shown_) std::fputs("\r\033[K", terminal_);
}

void Progress::Update(uint64_t frames_done) {
  // A total of 0 stands for no known length and would also divide by zero below.
  if (terminal_ == nullptr || total_ == 0) return;
  const double now = clock_();
  if (now - start_ < kQuietSeconds || now - last_shown_ < kRefreshSeconds) return;
  last_shown_ = now;
  shown_ = true;
  // Integer division rounds down: 4096 of 10000 frames shows 40%.
  std::fprintf(terminal_, "\r%s: filtering %3d%%", ProgramName(),
               static_cast<int>(100 * frames_done / total_));
  std::fflush(terminal_);
}
