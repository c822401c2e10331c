#!/usr/bin/python3
"""batch_test.py BUILD_DIR SOURCE_DIR

One process, every encoding: -d over files of every encoding libsndfile
writes, the compressed ones among them, and of 1 to 8 channels, must write
for each exactly the bytes a run of its own writes, and print the same
lines, whatever came before it.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import soundfile

build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
ENV = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
FILES = [("PCM_16", 2, 30000), ("IMA_ADPCM", 2, 9000), ("PCM_U8", 1, 300), ("MS_ADPCM", 1, 7000),
         ("GSM610", 1, 5000), ("PCM_24", 8, 4000), ("ULAW", 2, 450), ("DOUBLE", 3, 6000),
         ("ALAW", 1, 200), ("PCM_32", 6, 5000), ("FLOAT", 2, 499)]
failures = 0


def run(program, args, work):
    return subprocess.run([os.path.join(build, program), "--no-window"] + args, cwd=work, env=ENV,
                          capture_output=True)


def after_count_line(out):
    return out.split(b"\n", 2)[2]


with tempfile.TemporaryDirectory() as work:
    names = []
    for i, (subtype, channels, frames) in enumerate(FILES):
        rng = np.random.default_rng(i)
        name = "%02d-%s-%d.wav" % (i, subtype, channels)
        soundfile.write(os.path.join(work, name), rng.uniform(-0.9, 0.9, (frames, channels)),
                        8000 * (1 + i % 3), subtype=subtype)
        names.append(name)
    os.mkdir(os.path.join(work, "out"))
    os.mkdir(os.path.join(work, "single"))
    for program, coefficients in (("biquadwav", "lowpass_biquad.txt"), ("tapwav", "lowpass_fir.txt")):
        path = os.path.join(source, "examples", coefficients)
        batch = run(program, ["-d", "out", path] + names, work)
        out, err = b"", b""
        for name in names:
            single = run(program, ["-o", "single/" + name, path, name], work)
            out = out or single.stdout[:len(single.stdout) - len(after_count_line(single.stdout))]
            out += after_count_line(single.stdout)
            err += single.stderr.replace(b"single/", b"out/")
            with open(os.path.join(work, "out", name), "rb") as a, \
                    open(os.path.join(work, "single", name), "rb") as b:
                if single.returncode != 0 or a.read() != b.read():
                    failures += 1
                    print("FAIL: %s %s: status %d, or other bytes" % (program, name,
                                                                      single.returncode))
        if batch.returncode != 0 or batch.stdout != out or batch.stderr != err:
            failures += 1
            print("FAIL: %s: status %d, stdout or stderr differ:\n%s" % (
                program, batch.returncode, batch.stderr.decode()))
        else:
            print("ok %s: %d files" % (program, len(names)))

    # A link in DIR that leads one input's output to another's: the later
    # input is refused at its turn, and the file keeps the earlier output.
    os.mkdir(os.path.join(work, "linked"))
    os.symlink(names[1], os.path.join(work, "linked", names[0]))
    path = os.path.join(source, "examples", "lowpass_fir.txt")
    done = run("tapwav", ["-d", "linked", path, names[0], names[1]], work)
    with open(os.path.join(work, "linked", names[1]), "rb") as a, \
            open(os.path.join(work, "single", names[0]), "rb") as b:
        kept = a.read() == b.read()
    refusal = b"tapwav: %s: not filtered: " % names[1].encode()
    if done.returncode != 1 or not kept or refusal not in done.stderr or \
            sorted(os.listdir(os.path.join(work, "linked"))) != sorted(names[:2]):
        failures += 1
        print("FAIL: outputs led to one file by a link: status %d, kept %s:\n%s" % (
            done.returncode, kept, done.stderr.decode()))
    else:
        print("ok: an output a link leads to another's")

sys.exit(1 if failures else 0)
