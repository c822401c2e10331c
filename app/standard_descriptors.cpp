/*
 * Puts the null device on closed standard descriptors and remembers which they were; ClosedAtStart
 * answers false for all until that has run.
 */
#include "app/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/driver.h"

namespace {

constexpr int kStandardDescriptors = 3;

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

bool closed_at_start[kStandardDescriptors];

}  // namespace

void OpenClosedStandardDescriptors() {
  // Goes upwards because open takes the lowest free number: with 0 and 2 closed, 0 is filled
  // first, then 2.
  for (int fd = 0; fd < kStandardDescriptors; ++fd) {
    if (!IsClosed(fd)) continue;
    closed_at_start[fd] = true;
    // The lowest free number, which is fd: those below it are open.
    const int null_device = open("/dev/null", O_RDWR);
    if (null_device != fd) _exit(kExitOutputFailed);
  }
}

bool ClosedAtStart(int fd) { return fd >= 0 && fd < kStandardDescriptors && closed_at_start[fd]; }
