/*
 * Runs a program in a forked child, with stdin from /dev/null and stdout and stderr collected in
 * scratch files, and turns its end into an Outcome. The constructor copies what the child may be
 * unable to read while still in the parent; the child then applies its options, changes directory
 * and execs. Wait reaps the child before it reads the two files. pid_ stays positive while a child
 * is still to be reaped and is -1 after Wait, which tells the destructor whether to kill. Setup
 * that fails in the child shows as exit status 122 or 124 to 127.
 */
#include "tests/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/wav_builder.h"

namespace {

constexpr uid_t kNobody = 65534;

// LSAN_OPTIONS for a child of root, which may run as nobody (as_nobody, or
// through setpriv), with its suppressions file copied into `readable` and
// opened to all: nobody cannot pass into a clone under /root, and gcc 14's
// LeakSanitizer exits with 1 when it cannot read its suppressions.
std::string LeakOptionsReadableByAll(const std::string& lsan_options, const ScratchDir& readable) {
  namespace fs = std::filesystem;
  const std::string key = "suppressions=";
  std::istringstream entries(lsan_options);
  std::string entry, joined;
  while (std::getline(entries, entry, ':')) {
    // A prefix test: rfind may match only at position 0. "a=1:suppressions=/x/s" comes back as
    // "a=1:suppressions=" with the path of the copy.
    if (entry.rfind(key, 0) == 0) {
      const std::string copy = readable / "lsan.supp";
      fs::copy_file(entry.substr(key.size()), copy);
      fs::permissions(copy, fs::perms(0644));
      // Opening the file is not enough: nobody must also be able to pass through its directory.
      fs::permissions(readable.path(), fs::perms(0755));
      entry = key + copy;
    }
    joined += (joined.empty() ? "" : ":") + entry;
  }
  return joined;
}

// In the child: a mount namespace of its own, where the mounts under /proc
// are private (a bind there would otherwise reach the machine's namespace
// through a shared /proc), with the files bound over their paths.
void BindOverProc(const std::vector<std::pair<std::string, std::string>>& bindings) {
  if (bindings.empty()) return;
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    std::fprintf(stderr, "no private mount namespace: %s\n", std::strerror(errno));
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run and flush twice.
    _exit(122);
  }
  for (const auto& [file, path] : bindings) {
    if (mount(file.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      std::fprintf(stderr, "cannot bind %s over %s: %s\n", file.c_str(), path.c_str(),
                   std::strerror(errno));
      _exit(122);
    }
  }
}

// In the child, before exec.
void ApplyOptions(const ChildOptions& options, const std::string& lsan_options) {
  if (options.display.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", options.display.c_str(), 1);
  }
  if (!options.preload.empty()) setenv("LD_PRELOAD", options.preload.c_str(), 1);
  if (!options.asan_options.empty()) {
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string joined =
        (asan != nullptr ? std::string(asan) + ":" : "") + options.asan_options;
    setenv("ASAN_OPTIONS", joined.c_str(), 1);
  }
  if (!lsan_options.empty()) setenv("LSAN_OPTIONS", lsan_options.c_str(), 1);
  // An ignored signal stays ignored across exec, so writes past the limit fail with EFBIG instead
  // of ending the program.
  if (options.ignore_sigxfsz) signal(SIGXFSZ, SIG_IGN);
  if (options.file_size_limit >= 0) {
    const rlim_t limit = static_cast<rlim_t>(options.file_size_limit);
    const struct rlimit file_size = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &file_size);
  }
  if (options.stdout_to_closed_pipe) {
    int ends[2];
    if (pipe(ends) != 0) _exit(124);
    // With the read end left open here, the child itself would count as a reader and no SIGPIPE
    // would come.
    close(ends[0]);
    dup2(ends[1], 1);
    close(ends[1]);
  }
  // Must come before the change of user, as unshare and mount need root.
  BindOverProc(options.bound_over_proc);
  if (options.as_nobody && geteuid() == 0) {
    // The group goes first: once the user is no longer root, setgid would be refused.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& dir,
                           const ChildOptions& options) {
  const std::string out_path = capture_ / "out", err_path = capture_ / "err";
  const char* lsan = getenv("LSAN_OPTIONS");
  const std::string lsan_options =
      geteuid() == 0 && lsan != nullptr ? LeakOptionsReadableByAll(lsan, readable_) : "";
  pid_ = fork();
  if (pid_ == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null_in, 0);
    dup2(out, 1);
    dup2(err, 2);
    ApplyOptions(options, lsan_options);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // No PATH search, and a relative argv[0] is resolved in `dir`. execv returns only on failure.
    execv(args[0], args.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    // This body runs before the ScratchDir members are destroyed, so the child is gone before its
    // directories.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::Signal(int signal_number) { kill(pid_, signal_number); }

Outcome ChildProcess::Wait() {
  Outcome outcome;
  int status = 0;
  waitpid(pid_, &status, 0);
  // The number may be reused once reaped, so the destructor must not signal it.
  pid_ = -1;
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = testwav::ReadFile(capture_ / "out");
  outcome.err = testwav::ReadFile(capture_ / "err");
  return outcome;
}

Outcome RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                   const ChildOptions& options) {
  return ChildProcess(argv, dir, options).Wait();
}
