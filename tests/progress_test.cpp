// Progress on a terminal: quiet for short runs, a self-overwriting line for
// long ones, wiped at the end.
#include "wav/progress.h"

#include <gtest/gtest.h>

#include "app/report.h"
#include "tests/memory_stream.h"

namespace {

double fake_now = 0;
double FakeClock() { return fake_now; }

// A run of 1000 frames with the given (seconds, frames done) updates.
void Simulate(std::FILE* terminal, const std::vector<std::pair<double, uint64_t>>& updates) {
  fake_now = 0;
  Progress progress(1000, terminal, FakeClock);
  for (auto [seconds, frames] : updates) {
    fake_now = seconds;
    progress.Update(frames);
  }
}

TEST(Progress, ShowsOnlyRunsLongerThanASecond) {
  SetProgramName("tapwav");
  const struct {
    const char* name;
    std::vector<std::pair<double, uint64_t>> updates;
    std::string shown;
  } cases[] = {
      {"short run", {{0.2, 300}, {0.9, 1000}}, ""},
      {"long run",
       {{0.5, 100}, {1.0, 200}, {1.1, 250}, {1.3, 500}, {2.0, 1000}},
       "\rtapwav: filtering  20%\rtapwav: filtering  50%\rtapwav: filtering 100%\r\033[K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteStream terminal;
    Simulate(terminal.get(), c.updates);
    EXPECT_EQ(terminal.bytes(), c.shown);
  }
  // Not a terminal: nothing to write to, however long the run.
  Simulate(nullptr, {{5.0, 500}, {10.0, 1000}});
}

}  // namespace
