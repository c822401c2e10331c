#!/usr/bin/python3
"""one_thread_test.py BUILD_DIR SOURCE_DIR

Both programs stay one thread from start to exit, whatever threaded BLAS
the system has selected (the test packages install OpenBLAS's) and whatever
its environment variables ask for, and they get back the processors they
were started with. The programs link OpenCV, which links the BLAS, so the
libraries start with every run. The thread count and the processors are
read from /proc while each run filters a minute of sound. With a display (a
private Xvfb), while the window is shown, the only threads besides the
program's own are the window library's named event threads (a pool of
workers would carry the program's name).
"""
import os
import subprocess
import sys
import tempfile
import time

build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []
passed = 0
WINDOW_WAIT = 60  # seconds; a machine busy with a parallel test run meets it


def watch(command, cwd, env):
    """Runs `command`; the most threads seen and the last processor list."""
    process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    most, processors = 0, None
    while process.poll() is None:
        try:
            with open("/proc/%d/status" % process.pid) as f:
                fields = dict(line.split(":\t", 1) for line in f if ":\t" in line)
        except (FileNotFoundError, ProcessLookupError, ValueError):
            continue
        if fields.get("State", "").startswith("Z"):
            break  # exited, not yet reaped
        most = max(most, int(fields["Threads"]))
        processors = fields["Cpus_allowed_list"].strip()
    process.wait()
    return process.returncode, most, processors


def allowed_processors(prefix):
    """The processor list a command run behind `prefix` starts with."""
    return subprocess.run(prefix + ["grep", "-h", "Cpus_allowed_list", "/proc/self/status"],
                          capture_output=True, text=True).stdout.split(":")[1].strip()


def start_xvfb(work):
    """A private X display; returns (process, display name)."""
    with open(os.path.join(work, "display"), "w+") as number:
        # -noreset: a server whose last client leaves (the previous run)
        # resets and refuses connections for a moment.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(number.fileno()), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=[number.fileno()], stderr=subprocess.DEVNULL)
        for _ in range(100):
            number.seek(0)
            name = number.read().strip()
            if name:
                return xvfb, ":" + name
            time.sleep(0.1)
    xvfb.kill()
    raise RuntimeError("Xvfb did not start")


def threads_named(pid, name):
    """The threads of process `pid` but its main one that carry `name` (as
    /proc shortens it)."""
    task = "/proc/%d/task" % pid
    named = set()
    for thread in os.listdir(task):
        try:
            with open(os.path.join(task, thread, "comm")) as f:
                if f.read().strip() == name[:15] and int(thread) != pid:
                    named.add(int(thread))
        except (FileNotFoundError, ProcessLookupError):
            pass
    return named


class PoolWatch:
    """The threads that keep the program's name for 50 ms or more: a pool of
    workers. The window library's event threads have it only until they name
    themselves, a moment after they start."""

    def __init__(self, pid, program):
        self.pid, self.program, self.since, self.pool = pid, program, {}, set()

    def look(self):
        now = time.monotonic()
        named = threads_named(self.pid, self.program)
        self.since = {tid: self.since.get(tid, now) for tid in named}
        self.pool |= {tid for tid, since in self.since.items() if now - since >= 0.05}


def watch_window(command, cwd, env, program):
    """Runs `command` until its window shows (waiting up to WINDOW_WAIT
    seconds), then presses a key. Returns the status, whether the window
    showed, how many pool threads were seen from launch until the window
    was drawn, the processor list while the window is shown, and what the
    program wrote on stderr."""
    messages = tempfile.TemporaryFile("w+")
    process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                               stderr=messages)
    watch = PoolWatch(process.pid, program)
    window, processors, finder = [], None, None
    deadline = time.monotonic() + WINDOW_WAIT
    while time.monotonic() < deadline:
        try:
            watch.look()
        except (FileNotFoundError, ProcessLookupError):
            break
        if finder is None:
            finder = subprocess.Popen(["xdotool", "search", "--onlyvisible", "--name",
                                       "^Waveform$"], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
        elif finder.poll() is not None:
            window = finder.stdout.read().split()
            finder = None
            if window:
                break
        if process.poll() is not None:
            break
        time.sleep(0.002)
    if window:
        for _ in range(50):  # drawn and idle
            watch.look()
            time.sleep(0.01)
        with open("/proc/%d/status" % process.pid) as f:
            processors = [line.split(":\t")[1].strip() for line in f
                          if line.startswith("Cpus_allowed_list")][0]
        subprocess.run(["xdotool", "key", "--window", window[0], "space"], env=env,
                       capture_output=True)
    try:
        process.wait(timeout=WINDOW_WAIT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    messages.seek(0)
    return process.returncode, bool(window), len(watch.pool), processors, messages.read().strip()


with tempfile.TemporaryDirectory() as work:
    subprocess.run([os.path.join(build, "make_example_wav"), "in.wav", "60"], cwd=work, check=True)
    base = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    mine = sorted(os.sched_getaffinity(0))
    narrow = [str(cpu) for cpu in mine[:2]]
    cases = [
        ("as started", {}, []),
        ("BLAS asked for 8 threads", {"OPENBLAS_NUM_THREADS": "8", "OMP_NUM_THREADS": "8"}, []),
        ("started on two processors", {}, ["taskset", "-c", ",".join(narrow)]),
    ]
    for program, coefficients in (("tapwav", "lowpass_fir.txt"), ("biquadwav", "lowpass_biquad.txt")):
        for name, extra, prefix in cases:
            command = prefix + [os.path.join(build, program),
                                os.path.join(source, "examples", coefficients), "in.wav"]
            expected = allowed_processors(prefix)
            status, most, processors = watch(command, work, dict(base, **extra))
            what = "%s, %s: status %d, %d threads, processors %s (started with %s)" % (
                program, name, status, most, processors, expected)
            if status == 3 and most == 1 and processors == expected:
                passed += 1
            else:
                failures.append(what)
                print("FAIL:", what)

    xvfb, display = start_xvfb(work)
    try:
        for program, coefficients in (("tapwav", "lowpass_fir.txt"),
                                      ("biquadwav", "lowpass_biquad.txt")):
            for name, extra, prefix in cases[:2]:
                command = [os.path.join(build, program),
                           os.path.join(source, "examples", coefficients), "in.wav"]
                status, shown, pool, processors, messages = watch_window(
                    command, work, dict(base, DISPLAY=display, **extra), program)
                what = "%s in a window, %s: status %d, %s, up to %d more threads named %s, " \
                       "processors %s" % (program, name, status, "shown" if shown else "no window",
                                          pool, program, processors)
                if status == 0 and shown and pool == 0 and processors == allowed_processors([]):
                    passed += 1
                else:
                    failures.append(what)
                    print("FAIL:", what, "; the program wrote:", messages or "nothing")
    finally:
        xvfb.terminate()
        xvfb.wait()

print("one thread: %d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
