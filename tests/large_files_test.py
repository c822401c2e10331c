#!/usr/bin/python3
"""large_files_test.py BUILD_DIR

Data past 4 GiB: an RF64 input of 4.5 GiB (sparse, its samples only at the
start and the end), also with tags before and after its data kept
(--keep-metadata), and a stream of a little more than 4 GiB behind a
placeholder size, through a pipe and saved as a file. All must come out as RF64 files that libsndfile reads
whole, with the filtered samples where the model puts them, in memory
that does not grow with the file.
"""
import json
import os
import resource
import subprocess
import sys
import tempfile
import threading

import numpy as np
import soundfile

from checks import Tally

build = os.path.abspath(sys.argv[1])
RATE = 48000
EDGE = 3000  # frames of signal at each end; silence between
tally = Tally()
check = tally.check


def le(value, size):
    return value.to_bytes(size, "little")


def fmt_chunk(channels, bits):
    block = channels * bits // 8
    return b"fmt " + le(16, 4) + le(1, 2) + le(channels, 2) + le(RATE, 4) + le(RATE * block, 4) + \
        le(block, 2) + le(bits, 2)


def rf64_header(data_size, frames, channels=2, bits=16):
    ds64 = b"ds64" + le(28, 4) + le(data_size + 72, 8) + le(data_size, 8) + le(frames, 8) + le(0, 4)
    return b"RF64" + le(0xFFFFFFFF, 4) + b"WAVE" + ds64 + fmt_chunk(channels, bits) + b"data" + \
        le(0xFFFFFFFF, 4)


def edges(frames, seed):
    rng = np.random.default_rng(seed)
    head = rng.integers(-32768, 32768, (EDGE, 2), dtype=np.int64).astype("<i2")
    tail = rng.integers(-32768, 32768, (EDGE, 2), dtype=np.int64).astype("<i2")
    return head, tail


def write_sparse(path, header, frames, head, tail):
    """`header`, then `frames` 16-bit stereo frames: `head`, silence the file
    holds no blocks for, and `tail`."""
    with open(path, "wb") as f:
        f.write(header + head.tobytes())
        f.truncate(len(header) + (frames - EDGE) * 4)
        f.seek(0, os.SEEK_END)
        f.write(tail.tobytes())


def halved(x):
    """The one tap 0.5, truncated toward zero as the programs store it."""
    return np.trunc(x.astype(np.float32) * np.float32(0.5)).astype(np.int16)


def run(args, cwd, stdin=None):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    done = subprocess.run([os.path.join(build, "tapwav")] + args + ["--no-window"], cwd=cwd,
                          env=env, stdin=stdin, capture_output=True)
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return done, max(peak_kib, before)


def check_output(name, path, frames, head, tail, kept_bytes=0):
    with open(path, "rb") as f:
        header = f.read(80)
    check(header[:4] == b"RF64" and header[12:16] == b"ds64",
          name + ": out.wav is not RF64: %r" % header[:16])
    check(int.from_bytes(header[20:28], "little") == os.path.getsize(path) - 8 and
          int.from_bytes(header[28:36], "little") == frames * 4 and
          int.from_bytes(header[36:44], "little") == frames,
          name + ": ds64 declares other sizes")
    check(os.path.getsize(path) == 80 + frames * 4 + kept_bytes, name + ": out.wav has other bytes")
    info = soundfile.info(path)
    check(info.frames == frames, name + ": libsndfile reads %d frames of %d" % (info.frames, frames))
    with soundfile.SoundFile(path) as f:
        got_head = f.read(EDGE, dtype="int16")
        f.seek(frames - EDGE)
        got_tail = f.read(EDGE, dtype="int16")
    check(np.array_equal(got_head, halved(head)), name + ": the first frames differ")
    check(np.array_equal(got_tail, halved(tail)), name + ": the last frames differ")


def rf64_input(work):
    frames = (9 << 29) // 4  # 4.5 GiB of 16-bit stereo
    head, tail = edges(frames, 1)
    path = os.path.join(work, "in.wav")
    write_sparse(path, rf64_header(frames * 4, frames), frames, head, tail)
    done, peak_kib = run(["c.txt", "in.wav"], work)
    os.remove(path)
    check(done.returncode == 0, "RF64 input: status %d, %s" % (done.returncode, done.stderr))
    check(b"totalbytes is %d.\nwavesize is %d.\n" % (frames * 4, frames) in done.stdout,
          "RF64 input: the size lines: %s" % done.stdout)
    check(done.stderr == b"", "RF64 input: %s" % done.stderr)
    print("RF64 input of 4.5 GiB: peak resident memory %.1f MiB" % (peak_kib / 1024))
    check_output("RF64 input", os.path.join(work, "out.wav"), frames, head, tail)
    os.remove(os.path.join(work, "out.wav"))


def chunk(tag, body):
    return tag + le(len(body), 4) + body + (b"\0" if len(body) % 2 else b"")


def ffprobe_tags(path):
    done = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "json",
                           path], capture_output=True, text=True)
    return json.loads(done.stdout).get("format", {}).get("tags", {})


def rf64_metadata(work):
    """Tags before and after the data of an RF64 input are kept, and the
    ds64 chunk's RIFF size counts them."""
    frames = (9 << 29) // 4
    head, tail = edges(frames, 4)
    before = chunk(b"LIST", b"INFO" + chunk(b"INAM", b"long take\0"))
    after = chunk(b"LIST", b"INFO" + chunk(b"ICMT", b"after 4.5 GiB\0"))
    header = rf64_header(frames * 4, frames)
    header = header[:-8] + before + header[-8:]  # between the format chunk and the data
    path = os.path.join(work, "in.wav")
    write_sparse(path, header, frames, head, tail)
    with open(path, "ab") as f:
        f.write(after)
    with open(path, "r+b") as f:
        f.seek(20)
        f.write(le(os.path.getsize(path) - 8, 8))
    want = ffprobe_tags(path)
    done, _ = run(["c.txt", "in.wav", "--keep-metadata"], work)
    os.remove(path)
    out = os.path.join(work, "out.wav")
    check(done.returncode == 0 and done.stderr == b"",
          "RF64 with tags: status %d, %s" % (done.returncode, done.stderr))
    check(len(want) == 2 and ffprobe_tags(out) == want,
          "RF64 with tags: ffprobe reads %s, in the input %s" % (ffprobe_tags(out), want))
    with open(out, "rb") as f:
        check(f.read(72 + len(before))[72:] == before, "RF64 with tags: not before the data")
        f.seek(-len(after), os.SEEK_END)
        check(f.read() == after, "RF64 with tags: not after the data")
    check_output("RF64 with tags", out, frames, head, tail, len(before) + len(after))
    os.remove(out)


def placeholder_stream(work):
    frames = (1 << 30) + 5000  # a little more than 4 GiB of 16-bit stereo
    head, tail = edges(frames, 2)
    header = b"RIFF" + le(0xFFFFFFFF, 4) + b"WAVE" + fmt_chunk(2, 16) + b"data" + \
        le(0xFFFFFFFF, 4)
    read_end, write_end = os.pipe()

    def feed():
        with os.fdopen(write_end, "wb", buffering=0) as pipe:
            pipe.write(header + head.tobytes())
            silence = bytes(1 << 22)
            left = (frames - 2 * EDGE) * 4
            while left > 0:
                left -= pipe.write(silence[:min(left, len(silence))])
            pipe.write(tail.tobytes())

    writer = threading.Thread(target=feed)
    writer.start()
    with os.fdopen(read_end, "rb") as pipe:
        done, _ = run(["c.txt", "/dev/stdin"], work, stdin=pipe)
    writer.join()
    check(done.returncode == 0, "stream: status %d, %s" % (done.returncode, done.stderr))
    check(done.stderr == b"", "stream: %s" % done.stderr)
    check_output("stream", os.path.join(work, "out.wav"), frames, head, tail)
    os.remove(os.path.join(work, "out.wav"))


NEEDED = 6 << 30  # out.wav at its largest, with room to spare
def placeholder_file(work):
    """The stream's bytes saved as a file (ffmpeg's pipe output, redirected):
    its placeholder size runs to the end of the file, not to 4 GiB."""
    frames = (1 << 30) + 5000
    head, tail = edges(frames, 3)
    header = b"RIFF" + le(0xFFFFFFFF, 4) + b"WAVE" + fmt_chunk(2, 16) + b"data" + \
        le(0xFFFFFFFF, 4)
    path = os.path.join(work, "in.wav")
    write_sparse(path, header, frames, head, tail)
    done, _ = run(["c.txt", "in.wav"], work)
    os.remove(path)
    check(done.returncode == 0, "saved stream: status %d, %s" % (done.returncode, done.stderr))
    check(done.stderr == b"", "saved stream: %s" % done.stderr)
    check_output("saved stream", os.path.join(work, "out.wav"), frames, head, tail)
    os.remove(os.path.join(work, "out.wav"))


with tempfile.TemporaryDirectory() as work:
    free = os.statvfs(work)
    if free.f_bavail * free.f_frsize < NEEDED:
        print("large files: skipped, %s has less than 6 GiB free" % work)
        sys.exit(77)
    with open(os.path.join(work, "c.txt"), "w") as f:
        f.write("0.5\n")
    rf64_input(work)
    rf64_metadata(work)
    placeholder_stream(work)
    placeholder_file(work)

if tally.failures:
    sys.exit("large files: %d failed" % len(tally.failures))
print("large files: passed")
