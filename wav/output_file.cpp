#include "wav/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kTempPattern[] = ".out.wav.XXXXXX";

// The file that "out.wav" stands for, and the temporary file's name beside
// it, kept where a signal handler can reach it (empty when there is none).
char target_name[PATH_MAX];
char pending_name[PATH_MAX + sizeof kTempPattern];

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

// Follows "out.wav" through symbolic links (a relative link from the
// link's own directory) to the file they lead to, which need not exist yet.
// False when the chain does not end (ELOOP) or a name is too long.
bool FindTarget() {
  std::strcpy(target_name, kOutputName);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (lstat(target_name, &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t length = readlink(target_name, link, sizeof link - 1);
    if (length < 0) return false;
    link[length] = '\0';
    const char* slash = std::strrchr(target_name, '/');
    const size_t dir_length = link[0] == '/' || slash == nullptr ? 0 : slash - target_name + 1;
    if (dir_length + length >= sizeof target_name) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memmove(target_name + dir_length, link, length + 1);
  }
  errno = ELOOP;
  return false;
}

// The temporary file's name: the pattern in the target's directory.
void SetPendingName() {
  const char* slash = std::strrchr(target_name, '/');
  const size_t dir_length = slash == nullptr ? 0 : slash - target_name + 1;
  std::memcpy(pending_name, target_name, dir_length);
  std::memcpy(pending_name + dir_length, kTempPattern, sizeof kTempPattern);
}

// A file that is replaced keeps its permission bits; a new one gets those
// fopen would give it: 0666 less the umask.
void SetPermissions(int fd) {
  struct stat status;
  if (stat(target_name, &status) == 0 && S_ISREG(status.st_mode)) {
    fchmod(fd, status.st_mode & 07777);
    return;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

}  // namespace

bool OutputFile::OpenStream(int fd) {
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  seekable_ = lseek(fd, 0, SEEK_CUR) >= 0;
  setvbuf(stream_, nullptr, _IOFBF, kFileBufferBytes);
  return true;
}

bool OutputFile::Create() {
  // A full disk or a file size limit must show as a failed write, not
  // kill the process before it can clean up.
  std::signal(SIGXFSZ, SIG_IGN);
  if (!FindTarget()) return false;
  struct stat status;
  if (lstat(target_name, &status) == 0 && !S_ISREG(status.st_mode)) {
    // Opened as fopen would, but neither created nor truncated, so that a
    // regular file put in its place meanwhile is not cut short; a FIFO
    // waits here for its reader.
    const int fd = open(target_name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    if (fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) return OpenStream(fd);
    close(fd);
  }
  SetPendingName();
  WatchSignals(true);
  int fd = mkstemp(pending_name);
  if (fd < 0) {
    int error = errno;
    pending_name[0] = '\0';
    WatchSignals(false);
    errno = error;
    return false;
  }
  SetPermissions(fd);
  if (!OpenStream(fd)) {
    int error = errno;
    Discard();
    errno = error;
    return false;
  }
  return true;
}

bool OutputFile::Commit() {
  int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (pending_name[0] == '\0') return closed == 0;  // written in place
  if (closed != 0 || std::rename(pending_name, target_name) != 0) {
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
