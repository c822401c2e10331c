#!/usr/bin/python3
"""one_thread_test.py BUILD_DIR SOURCE_DIR

Both programs stay one thread from start to exit, whatever threaded BLAS
the system has selected (the test packages install OpenBLAS's) and whatever
its environment variables ask for, and they get back the processors they
were started with. The thread count and the processors are read from
/proc while each run filters a minute of sound.
"""
import os
import subprocess
import sys
import tempfile

build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []
passed = 0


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
            expected = subprocess.run(prefix + ["grep", "-h", "Cpus_allowed_list", "/proc/self/status"],
                                      capture_output=True, text=True).stdout.split(":")[1].strip()
            status, most, processors = watch(command, work, dict(base, **extra))
            what = "%s, %s: status %d, %d threads, processors %s (started with %s)" % (
                program, name, status, most, processors, expected)
            if status == 3 and most == 1 and processors == expected:
                passed += 1
            else:
                failures.append(what)
                print("FAIL:", what)

print("one thread: %d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
