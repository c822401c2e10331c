#include "tests/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/wav_builder.h"

namespace {

constexpr uid_t kNobody = 65534;

// In the child, before exec.
void ApplyOptions(const ChildOptions& options) {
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
  if (options.ignore_sigxfsz) signal(SIGXFSZ, SIG_IGN);
  if (options.file_size_limit >= 0) {
    const rlim_t limit = static_cast<rlim_t>(options.file_size_limit);
    const struct rlimit file_size = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &file_size);
  }
  if (options.stdout_to_closed_pipe) {
    int ends[2];
    if (pipe(ends) != 0) _exit(124);
    close(ends[0]);
    dup2(ends[1], 1);
    close(ends[1]);
  }
  if (options.as_nobody && geteuid() == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& dir,
                           const ChildOptions& options) {
  const std::string out_path = capture_ / "out", err_path = capture_ / "err";
  pid_ = fork();
  if (pid_ == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null_in, 0);
    dup2(out, 1);
    dup2(err, 2);
    ApplyOptions(options);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::Signal(int signal_number) { kill(pid_, signal_number); }

Outcome ChildProcess::Wait() {
  Outcome outcome;
  int status = 0;
  waitpid(pid_, &status, 0);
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
