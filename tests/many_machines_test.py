#!/usr/bin/python3
"""many_machines_test.py BUILD_DIR GUIDE.md

Runs the user guide's many-machines script, as the guide prints it, against
two real ssh hosts on this machine (ssh_hosts.py: sshd daemons started here
on loopback ports, each with its own temporary directory and the built
programs on its PATH, reached with a key made for the test). Every output
must hold the bytes a run of its own writes; nothing may be left on the
hosts; a bad input and a host that cannot be reached must each end the run
with a failure and the good outputs back.
The files have names a shell would split or misread. Without root, sshd or
ssh the test is skipped (status 77) with the reason.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from ssh_hosts import Hosts, Unavailable

SKIP = 77
build, guide = os.path.abspath(sys.argv[1]), sys.argv[2]
source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
with open(guide) as f:
    script = re.search(r"<!-- snippet: many-machines -->\n```\w+\n(.*?)```", f.read(), re.S).group(1)

INPUTS = {  # name: seconds of the example signal
    "plain.wav": "1",
    "with space.wav": "0.5",
    "it's \"quoted\".wav": "0.25",
    "ünïcödé ☃.wav": "0.3",
    "-leading dash.wav": "0.2",
    "$(touch pwned).wav": "0.1",
}
BAD = "bad.wav"  # text, not a WAV file

failures = []
passed = 0
work = tempfile.mkdtemp(prefix="many_machines.")


def run_own(name, directory):
    """The bytes a run of its own writes for input `name`, or None."""
    out = os.path.join(directory, "single.wav")
    if os.path.exists(out):
        os.remove(out)
    subprocess.run([os.path.join(build, "biquadwav"), "--no-window", "-o", out, "lowpass.txt",
                    "./" + name], cwd=directory, capture_output=True)
    if not os.path.exists(out):
        return None
    with open(out, "rb") as f:
        return f.read()


def check(case, host_names, inputs, must_fail, lost_host=None):
    global passed
    directory = os.path.join(work, case.replace(" ", "_"))
    os.makedirs(directory)
    shutil.copy(os.path.join(source, "examples", "lowpass_biquad.txt"),
                os.path.join(directory, "lowpass.txt"))
    for name in inputs:
        path = os.path.join(directory, name)
        if name == BAD:
            with open(path, "w") as f:
                f.write("not a sound\n")
        else:
            subprocess.run([os.path.join(build, "make_example_wav"), path, INPUTS[name]], check=True)
    with open(os.path.join(directory, "filter-hosts.sh"), "w") as f:
        f.write(script)
    env = dict(os.environ, HOSTS=" ".join(host_names), PATH=bin_dir + ":" + os.environ["PATH"])
    done = subprocess.run(["bash", "filter-hosts.sh"], cwd=directory, env=env,
                          capture_output=True, text=True)
    problems = []
    if (done.returncode != 0) != must_fail:
        problems.append("status %d" % done.returncode)
    filtered = os.path.join(directory, "filtered")
    wanted = {name: run_own(name, directory) for name in inputs}
    back = sorted(os.listdir(filtered)) if os.path.isdir(filtered) else []
    strays = [name for name in back if name not in wanted]
    if strays:
        problems.append("left in filtered/: %s" % strays)
    missing = []
    for name, expected in wanted.items():
        path = os.path.join(filtered, name)
        if not os.path.exists(path):
            if expected is not None:
                missing.append(name)
            continue
        with open(path, "rb") as f:
            if f.read() != expected:
                problems.append("%s: other bytes than a run of its own" % name)
    # The files go round the hosts in turn: the lost host's share is all that may be missing.
    lost = 0 if lost_host is None else len(range(lost_host, len(inputs), len(host_names)))
    if len(missing) != lost:
        problems.append("missing outputs: %s" % missing)
    for tmp in host_tmps:
        if os.listdir(tmp):
            problems.append("left on a host: %s" % os.listdir(tmp))
            for entry in os.listdir(tmp):
                shutil.rmtree(os.path.join(tmp, entry), ignore_errors=True)
    if os.path.exists(os.path.join(directory, "pwned")):
        problems.append("a file name was run as a command")
    if must_fail and not done.stderr.strip():
        problems.append("failed without a word")
    if problems:
        failures.append(case)
        print("FAIL %s: %s\n%s" % (case, "; ".join(problems), done.stderr.strip()))
    else:
        passed += 1
        print("ok %s: %d inputs, %d outputs" % (case, len(inputs), len(back)))


hosts = None
try:
    try:
        hosts = Hosts(os.path.join(work, "hosts"), build, 2)
    except Unavailable as error:
        print("skipped many-machines: %s" % error)
        sys.exit(SKIP)
    host_tmps, bin_dir = hosts.tmps, hosts.bin
    names = sorted(INPUTS)
    check("two hosts", ["host1", "host2"], names, must_fail=False)
    check("a bad input", ["host1", "host2"], names + [BAD], must_fail=True)
    check("a host that cannot be reached", ["host1", "down"], names, must_fail=True, lost_host=1)
finally:
    if hosts:
        hosts.stop()
    shutil.rmtree(work, ignore_errors=True)

print("%d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
