#include "wav/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// The temporary file's name, kept where a signal handler can reach it.
char temp_name[] = ".out.wav.XXXXXX";
char pending_name[sizeof temp_name];  // empty when no temporary file exists

// SIGPIPE among them: a closed stdout (a pager that quit) kills the process
// when a message is flushed, as for any tool, but must not leave the file.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void RemoveTempAndDie(int signal_number) {
  if (pending_name[0] != '\0') unlink(pending_name);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void WatchSignals(bool watch) {
  for (int signal_number : kCleanupSignals) {
    std::signal(signal_number, watch ? RemoveTempAndDie : SIG_DFL);
  }
}

// New files get the permissions fopen would give them: 0666 less the umask.
void SetDefaultPermissions(int fd) {
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

}  // namespace

bool OutputFile::Create() {
  // A full disk or a file size limit must show as a failed write, not
  // kill the process before it can clean up.
  std::signal(SIGXFSZ, SIG_IGN);
  std::memcpy(pending_name, temp_name, sizeof temp_name);
  WatchSignals(true);
  int fd = mkstemp(pending_name);
  if (fd < 0) {
    int error = errno;
    pending_name[0] = '\0';
    WatchSignals(false);
    errno = error;
    return false;
  }
  SetDefaultPermissions(fd);
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    int error = errno;
    close(fd);
    Discard();
    errno = error;
    return false;
  }
  return true;
}

bool OutputFile::Commit() {
  int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (closed != 0 || std::rename(pending_name, kOutputName) != 0) {
    int error = errno;
    Discard();
    errno = error;
    return false;
  }
  pending_name[0] = '\0';
  WatchSignals(false);
  return true;
}

void OutputFile::Discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (pending_name[0] != '\0') {
    unlink(pending_name);
    pending_name[0] = '\0';
    WatchSignals(false);
  }
}
