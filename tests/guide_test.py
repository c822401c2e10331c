#!/usr/bin/python3
"""guide_test.py BUILD_DIR GUIDE.md

Runs the user guide's snippets as written: each export snippet makes a
coefficient file, the built program filters a test signal with it, and
out.wav must match scipy's own filtering of the intended design to within
one output step. The batch snippet on one machine must filter every file
as a single run does (many_machines_test.py runs the one for many hosts,
against real ssh hosts), and the pipe snippets must give sox and ffmpeg the
samples a single run writes. The Octave
snippets run as the guide says, saved as design.m and run by octave-cli
(OCTAVE_CLI names another command); without it they are skipped, each with
a line that says why.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np
from scipy import signal

build, guide = os.path.abspath(sys.argv[1]), sys.argv[2]
with open(guide) as f:
    snippets = dict(re.findall(r"<!-- snippet: (\S+) -->\n```\w+\n(.*?)```", f.read(), re.S))

RATE = 44100
results = []
OCTAVE = os.environ.get("OCTAVE_CLI", "octave-cli")
HAVE_OCTAVE = shutil.which(OCTAVE) is not None


def read_wav(path):
    with wave.open(path) as w:
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        return frames.reshape(-1, w.getnchannels()).astype(np.int64)


def run_snippet(name, directory):
    code = snippets[name]
    if name.startswith("octave"):
        with open(os.path.join(directory, "design.m"), "w") as f:
            f.write(code)
        command = [OCTAVE, "design.m"]
    elif name.startswith("scipy"):
        command = [sys.executable, "-c", code]
    else:
        command = ["bash", "-c", code]
    env = dict(os.environ, PATH=build + ":" + os.environ["PATH"])
    done = subprocess.run(command, cwd=directory, env=env, capture_output=True, text=True)
    # Octave 7 may print a spurious "error: ... while preparing to exit" and
    # still exit 0; the status is what counts.
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (name, done.stderr.strip()))


def filtered_by(program, coefficients, directory, signal_path):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    done = subprocess.run([os.path.join(build, program), coefficients, signal_path],
                          cwd=directory, env=env, capture_output=True, text=True)
    if done.returncode != 3:
        raise RuntimeError("%s: status %d: %s" % (program, done.returncode, done.stderr.strip()))
    return read_wav(os.path.join(directory, "out.wav"))


def octave_numbers(code):
    """The numbers an Octave expression prints with fprintf("%.17g\\n", ...)."""
    done = subprocess.run([OCTAVE, "--no-gui", "--quiet", "--no-history", "--eval",
                           "pkg load signal\n" + code], capture_output=True, text=True, check=True)
    return np.array([float(v) for v in done.stdout.split()])


def octave_zpk(design):
    """Octave's own zeros, poles and gain for `design`, as scipy sections."""
    v = octave_numbers("[z, p, k] = %s; fprintf('%%.17g\\n', numel(z), real(z), imag(z), "
                       "numel(p), real(p), imag(p), k);" % design)
    nz = int(v[0])
    z = v[1:1 + nz] + 1j * v[1 + nz:1 + 2 * nz]
    v = v[1 + 2 * nz:]
    np_ = int(v[0])
    p = v[1:1 + np_] + 1j * v[1 + np_:1 + 2 * np_]
    return signal.zpk2sos(z, p, v[1 + 2 * np_])


def check(name, program, file_name, reference):
    with tempfile.TemporaryDirectory() as directory:
        try:
            run_snippet(name, directory)
            signal_path = os.path.join(directory, "in.wav")
            subprocess.run([os.path.join(build, "make_example_wav"), signal_path, "1"], check=True)
            x = read_wav(signal_path)
            ours = filtered_by(program, file_name, directory, signal_path)
            expected = np.trunc(np.stack([reference(x[:, c].astype(float)) for c in range(2)], 1))
            worst = int(np.max(np.abs(ours - expected)))
            ok = worst <= 1
            results.append(ok)
            print("%s %s: largest difference from scipy %d step(s)" % ("ok" if ok else "FAIL", name, worst))
        except Exception as error:  # a failed snippet is a failed check
            results.append(False)
            print("FAIL %s: %s" % (name, error))


butter4 = signal.butter(4, 1000, fs=RATE, output="sos")
firwin = signal.firwin(255, 2000, fs=RATE)
check("scipy-sos", "biquadwav", "lowpass.txt", lambda x: signal.sosfilt(butter4, x))
check("scipy-firwin", "tapwav", "taps.txt", lambda x: signal.lfilter(firwin, 1, x))
# Octave's designs, checked against the same designs taken from Octave in
# their native form and filtered by scipy.
if HAVE_OCTAVE:
    octave_butter4 = octave_zpk("butter(4, 1000 / (44100 / 2))")
    octave_butter2 = octave_numbers(
        "[b, a] = butter(2, 1000 / (44100 / 2)); fprintf('%.17g\\n', b, a);")
    octave_fir1 = octave_numbers("fprintf('%.17g\\n', fir1(254, 2000 / (44100 / 2)));")
    check("octave-ba", "biquadwav", "lowpass.txt",
          lambda x: signal.lfilter(octave_butter2[:3], octave_butter2[3:], x))
    check("octave-zpk", "biquadwav", "lowpass.txt", lambda x: signal.sosfilt(octave_butter4, x))
    check("octave-fir1", "tapwav", "taps.txt", lambda x: signal.lfilter(octave_fir1, 1, x))
else:
    for name in ("octave-ba", "octave-zpk", "octave-fir1"):
        print("skipped %s: %s is not installed (Debian: octave octave-signal)" % (name, OCTAVE))

# The batch: every file filtered in its own directory, as a single run does.
with tempfile.TemporaryDirectory() as directory:
    try:
        run_snippet("scipy-sos", directory)
        names = ["a.wav", "b b.wav", "c.wav"]
        for seconds, name in zip(["0.5", "1", "0.25"], names):
            subprocess.run([os.path.join(build, "make_example_wav"), os.path.join(directory, name), seconds],
                           check=True)
        run_snippet("many-files", directory)
        for name in names:
            single = filtered_by("biquadwav", "lowpass.txt", directory, name)
            if not np.array_equal(single, read_wav(os.path.join(directory, "filtered", name))):
                raise RuntimeError("%s: many-files wrote another file" % name)
        results.append(True)
        print("ok many-files: %d files" % len(names))
    except Exception as error:
        results.append(False)
        print("FAIL batch: %s" % error)

# The pipes: what sox and ffmpeg make of the stream is the file a run writes.
with tempfile.TemporaryDirectory() as directory:
    try:
        run_snippet("scipy-sos", directory)
        in_wav = os.path.join(directory, "in.wav")
        subprocess.run([os.path.join(build, "make_example_wav"), in_wav, "0.5"], check=True)
        subprocess.run(["sox", in_wav, os.path.join(directory, "in.flac")], check=True)
        single = filtered_by("biquadwav", "lowpass.txt", directory, "in.wav")
        for snippet, made in (("pipe-sox", "filtered.flac"), ("pipe-ffmpeg", "filtered-by-ffmpeg.flac")):
            run_snippet(snippet, directory)
            decoded = os.path.join(directory, "decoded.wav")
            subprocess.run(["sox", os.path.join(directory, made), "-b", "16", decoded], check=True)
            if not np.array_equal(single, read_wav(decoded)):
                raise RuntimeError("%s: %s holds other samples than a run's out.wav" % (snippet, made))
            results.append(True)
            print("ok %s" % snippet)
        with open(os.path.join(directory, "stat.txt")) as f:
            if "Samples read" not in f.read():
                raise RuntimeError("pipe-sox: sox stat read nothing")
        with open(os.path.join(directory, "run.log")) as f:
            if not f.read().startswith("sizeof is 4.\nBiquadN = "):
                raise RuntimeError("pipe-ffmpeg: the run's lines are not in its log")
    except Exception as error:
        results.append(False)
        print("FAIL pipes: %s" % error)

print("%d passed, %d failed" % (results.count(True), results.count(False)))
sys.exit(0 if all(results) else 1)
