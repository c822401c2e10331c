#include "wav/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const char* output_name = "out.wav";
int output_descriptor = -1;

// The temporary file is ".NAME.XXXXXX" beside the target: ".out.wav.XXXXXX"
// for out.wav. So long a NAME is cut to keep the whole within a file name's
// 255 bytes.
constexpr size_t kTempNameBytes = 200;
constexpr char kTempSuffix[] = ".XXXXXX";

// The file that the output stands for, and the temporary file's name beside
// it, kept where a signal handler can reach it (empty when there is none).
char target_name[PATH_MAX];
char pending_name[PATH_MAX + kTempNameBytes + sizeof kTempSuffix + 1];
// The link that was not followed, when one was not.
char blocked_link[PATH_MAX];

// The signals whose default action ends the process and that a handler
// can catch (signal(7): "Term" and "Core"), besides the real-time ones
// (SIGRTMIN to SIGRTMAX, also "Term"): each removes the temporary file
// before the process ends. SIGPIPE among them: a closed stdout (a pager that
// quit) kills the process when a message is flushed, as for any tool, but
// must not leave the file. SIGXFSZ is ignored from the first output on, so
// that a write past the file size limit fails with EFBIG, which is
// reported; while the temporary file exists, SIGXFSZ that another process
// sends removes it and ends the run.
constexpr int kCleanupSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGVTALRM,
    SIGPROF,   SIGUSR1, SIGUSR2, SIGIO,   SIGPWR,  SIGXCPU, SIGXFSZ,
    SIGSYS,    SIGTRAP, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Signals that report an error of the program itself. Raised by the
// process (a fault, abort) they leave the temporary file: its name may be
// what the error overwrote. Sent by another process they remove it.
bool IsProgramError(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
      return true;
    default:
      return false;
  }
}

// A fault's instruction runs again when the handler returns, and faults
// again under the disposition put back: a sanitizer's handler sees the fault
// itself.
bool IsFault(int signal_number, const siginfo_t& info) {
  const bool fault_signal = signal_number == SIGSEGV || signal_number == SIGBUS ||
                            signal_number == SIGFPE || signal_number == SIGILL;
  return fault_signal && info.si_code > 0;
}

bool Ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// The dispositions the handler replaced; it is not installed where the
// caller ignores the signal (nohup, a background job).
struct sigaction previous_action[NSIG];
bool handled[NSIG];
bool watching = false;
bool caller_ignores_sigxfsz = false;

// Ignores SIGXFSZ from the first output on, having noted whether the
// caller ignores it already.
void IgnoreFileSizeSignal() {
  static bool noted = false;
  if (!noted) {
    struct sigaction action;
    sigaction(SIGXFSZ, nullptr, &action);
    caller_ignores_sigxfsz = Ignored(action);
    noted = true;
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

// The disposition put back to end the process with: the replaced one, or
// the default where that was to ignore it (SIGXFSZ).
void PutBackToEnd(int signal_number) {
  struct sigaction action = previous_action[signal_number];
  if (Ignored(action)) action.sa_handler = SIG_DFL;
  sigaction(signal_number, &action, nullptr);
}

extern "C" void RemoveTempAndDie(int signal_number, siginfo_t* info, void*) {
  // The kernel's signals for this process's own doing (a fault, a write
  // past a limit or into a closed pipe) come as the process's own.
  const bool own = info->si_code > 0 || info->si_pid == getpid();
  if (signal_number == SIGXFSZ && own) return;  // the write fails with EFBIG
  if (!(own && IsProgramError(signal_number)) && pending_name[0] != '\0') unlink(pending_name);
  PutBackToEnd(signal_number);
  if (!IsFault(signal_number, *info)) raise(signal_number);
}

template <typename Visit>
void ForEachCleanupSignal(Visit visit) {
  for (int signal_number : kCleanupSignals) visit(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    visit(signal_number);
  }
}

// Installs the handler on every cleanup signal that is not ignored, or puts
// back what it replaced.
void WatchSignals(bool watch) {
  if (watch == watching) return;
  watching = watch;
  struct sigaction handler = {};
  handler.sa_sigaction = RemoveTempAndDie;
  // On a sanitizer's alternate stack, if there is one, a stack overflow's
  // fault reaches it too.
  handler.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigemptyset(&handler.sa_mask);
  ForEachCleanupSignal([&](int signal_number) {
    if (!watch) {
      if (handled[signal_number]) {
        sigaction(signal_number, &previous_action[signal_number], nullptr);
      }
      handled[signal_number] = false;
      return;
    }
    sigaction(signal_number, nullptr, &previous_action[signal_number]);
    handled[signal_number] = signal_number == SIGXFSZ ? !caller_ignores_sigxfsz
                                                      : !Ignored(previous_action[signal_number]);
    if (handled[signal_number]) sigaction(signal_number, &handler, nullptr);
  });
}

// The kernel's fs.protected_symlinks rule, which a link followed here by
// readlink would escape: a link in a sticky world-writable directory (/tmp)
// is followed only by its owner, or when it belongs to the directory's
// owner. An unreadable setting counts as on, Debian's default.
bool ProtectedSymlinks() {
  std::FILE* setting = std::fopen("/proc/sys/fs/protected_symlinks", "r");
  int value = 1;
  if (setting != nullptr) {
    if (std::fscanf(setting, "%d", &value) != 1) value = 1;
    std::fclose(setting);
  }
  return value != 0;
}

bool KernelWouldFollow(const char* link, const struct stat& link_status) {
  if (link_status.st_uid == geteuid() || !ProtectedSymlinks()) return true;
  char directory[PATH_MAX] = ".";
  const size_t length = DirectoryLength(link);
  if (length > 0) {
    std::memcpy(directory, link, length);
    directory[length] = '\0';
  }
  struct stat status;
  if (stat(directory, &status) != 0) return false;
  const mode_t sticky_world_writable = S_ISVTX | S_IWOTH;
  return (status.st_mode & sticky_world_writable) != sticky_world_writable ||
         status.st_uid == link_status.st_uid;
}

// The links the kernel follows in a row before it gives up (ELOOP).
constexpr int kMaxLinksFollowed = 40;

// Follows `path` through symbolic links (a relative link from the link's
// own directory) to the file they lead to, which need not exist yet.
// False when the chain does not end (ELOOP), a name is too long, or a link
// is one the kernel would not follow (EACCES, blocked_link set).
bool FindTarget(const char* path) {
  if (std::strlen(path) >= sizeof target_name) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::strcpy(target_name, path);
  blocked_link[0] = '\0';
  for (int followed = 0;; ++followed) {
    struct stat status;
    if (lstat(target_name, &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    if (followed == kMaxLinksFollowed) break;
    if (!KernelWouldFollow(target_name, status)) {
      std::strcpy(blocked_link, target_name);
      errno = EACCES;
      return false;
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(target_name, link, sizeof link - 1);
    if (length < 0) return false;
    link[length] = '\0';
    const size_t dir_length = link[0] == '/' ? 0 : DirectoryLength(target_name);
    if (dir_length + length >= sizeof target_name) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memmove(target_name + dir_length, link, length + 1);
  }
  errno = ELOOP;
  return false;
}

// The target's directory, into `directory` (PATH_MAX bytes): "." for the
// working directory, "/" for the root.
void TargetDirectory(char* directory) {
  const size_t length = DirectoryLength(target_name);
  if (length == 0) {
    std::strcpy(directory, ".");
    return;
  }
  const size_t without_slash = length == 1 ? 1 : length - 1;
  std::memcpy(directory, target_name, without_slash);
  directory[without_slash] = '\0';
}

char target_directory[PATH_MAX];

// The temporary file's name, in the target's directory.
void SetPendingName() {
  const size_t dir_length = DirectoryLength(target_name);
  const char* base = target_name + dir_length;
  const size_t base_length = std::min(std::strlen(base), kTempNameBytes);
  char* end = pending_name;
  end = static_cast<char*>(std::memcpy(end, target_name, dir_length)) + dir_length;
  *end++ = '.';
  end = static_cast<char*>(std::memcpy(end, base, base_length)) + base_length;
  std::memcpy(end, kTempSuffix, sizeof kTempSuffix);
}

// A replaced file keeps its owner and group as far as this process may
// give them: root gives both, another user only a group it belongs to. What
// may not be given (EPERM) is left as it is, the process's own.
void KeepOwner(int fd, const struct stat& status) {
  if (fchown(fd, status.st_uid, status.st_gid) == 0 || errno != EPERM) return;
  fchown(fd, static_cast<uid_t>(-1), status.st_gid);
}

// A file that is replaced keeps its owner and its permission bits, but for
// the set-user-ID and set-group-ID bits: the filtered file is no program of
// the owner's to run with the owner's rights. A new one gets the bits fopen
// would give it: 0666 less the umask.
void SetOwnerAndPermissions(int fd) {
  struct stat status;
  if (stat(target_name, &status) == 0 && S_ISREG(status.st_mode)) {
    KeepOwner(fd, status);
    fchmod(fd, status.st_mode & 07777 & ~(S_ISUID | S_ISGID));
    return;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

}  // namespace

size_t DirectoryLength(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? 0 : slash - path + 1;
}

const char* OutputName() { return output_name; }

void SetOutputName(const char* path) { output_name = path; }

void SetOutputDescriptor(int fd) { output_descriptor = fd; }

const char* OutputFile::blocked_link() const { return ::blocked_link; }

bool OutputReplaceable() {
  if (output_descriptor >= 0) return true;  // a stream, written into
  return OutputReplaceable(output_name);
}

bool OutputReplaceable(const char* path) {
  // A target that cannot be found is reported when the output is created.
  if (!FindTarget(path)) return true;
  struct stat file;
  if (lstat(target_name, &file) != 0 || !S_ISREG(file.st_mode)) return true;
  TargetDirectory(target_directory);
  struct stat directory;
  if (stat(target_directory, &directory) != 0 || (directory.st_mode & S_ISVTX) == 0) return true;
  const uid_t user = geteuid();
  return user == 0 || user == file.st_uid || user == directory.st_uid;
}

const char* ReplacedFile() { return target_name; }

const char* ReplacedFileDirectory() { return target_directory; }

bool OutputFile::OpenStream(int fd) {
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  seekable_ = lseek(fd, 0, SEEK_CUR) >= 0;
  static char output_buffer[kFileBufferBytes];
  setvbuf(stream_, output_buffer, _IOFBF, sizeof output_buffer);
  return true;
}

bool OutputFile::Create() {
  if (output_descriptor < 0) return Create(output_name);
  // A stream, even where it can seek: a file opened for appending, or at
  // an offset, must not be rewritten from its start.
  IgnoreFileSizeSignal();
  const int fd = std::exchange(output_descriptor, -1);
  ::blocked_link[0] = '\0';
  if (!OpenStream(fd)) return false;
  seekable_ = false;
  return true;
}

bool OutputFile::Create(const char* path) {
  // A full disk or a file size limit must show as a failed write, not
  // kill the process before it can clean up.
  IgnoreFileSizeSignal();
  if (!FindTarget(path)) return false;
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
  SetOwnerAndPermissions(fd);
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
