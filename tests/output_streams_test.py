#!/usr/bin/python3
"""output_streams_test.py BUILD_DIR SOURCE_DIR

The WAV written into a pipe: -o -, and /dev/stdout, /dev/fd/N and
/proc/self/fd/N naming one. The pipe's reader gets exactly the bytes a file
run writes, every line the run prints goes to stderr in the same words, and
sox, ffmpeg and libsndfile read the stream as they read the file. A stream
of no known length is read to its end through the pipe. A reader that goes
away ends the run as it ends any filter in a pipeline: SIGPIPE, or, where
that is ignored, status 2 and a line that says why.
"""
import io
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading

import numpy as np
import soundfile

build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
TAPWAV = os.path.join(build, "tapwav")
TAPS = os.path.join(source, "examples/lowpass_fir.txt")
ENV = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
failures = []
passed = 0


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(what)
        print("FAIL:", what)


def signal_of(frames, channels, seed):
    rng = np.random.default_rng(seed)
    n = np.arange(frames)[:, None]
    return 0.6 * np.sin(2 * np.pi * 300 * (1 + np.arange(channels)) * n / 44100) + \
        0.2 * rng.uniform(-1, 1, (frames, channels))


def tapwav(args, work, **kwargs):
    return subprocess.run([TAPWAV, "--no-window"] + args, cwd=work, env=ENV, capture_output=True,
                          **kwargs)


def file_run(work, wav):
    """What a run into out.wav prints and writes."""
    done = tapwav([TAPS, wav], work)
    with open(os.path.join(work, "out.wav"), "rb") as f:
        written = f.read()
    os.remove(os.path.join(work, "out.wav"))
    return done, written


def raw_of(command, wav_bytes):
    """The samples a reader decodes, from a WAV given on its stdin."""
    return subprocess.run(command, input=wav_bytes, capture_output=True).stdout


SOX_RAW = ["sox", "-t", "wav", "-", "-t", "raw", "-"]
FFMPEG_RAW = ["ffmpeg", "-loglevel", "error", "-i", "-", "-f", "f32le", "-"]


def into_a_pipe(work):
    """Each spelling of stdout, over encodings and channel counts."""
    inputs = [("PCM_16", 2, "WAV"), ("PCM_U8", 1, "WAV"), ("PCM_24", 6, "WAV"),
              ("FLOAT", 1, "WAV"), ("PCM_16", 2, "RF64"), ("IMA_ADPCM", 2, "WAV")]
    for subtype, channels, container in inputs:
        name = "%s %d ch %s" % (subtype, channels, container)
        soundfile.write(os.path.join(work, "in.wav"), signal_of(6000, channels, channels), 44100,
                        subtype=subtype, format=container)
        reference, written = file_run(work, "in.wav")
        for output in ("-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"):
            what = "%s, -o %s" % (name, output)
            done = tapwav(["-o", output, TAPS, "in.wav"], work)
            check(done.returncode == 0, what + ": status %d %s" % (done.returncode, done.stderr))
            check(done.stdout == written, what + ": stdout is not the file run's WAV")
            check(done.stderr == reference.stdout + reference.stderr,
                  what + ": stderr %r" % done.stderr)
            check(sorted(os.listdir(work)) == ["in.wav"], what + ": left %s" % os.listdir(work))
        ours, _ = soundfile.read(io.BytesIO(written), dtype="float32", always_2d=True)
        piped = subprocess.run(
            "%s --no-window %s in.wav -o - | sox -t wav - -t raw -" % (TAPWAV, TAPS),
            shell=True, cwd=work, env=ENV, capture_output=True)
        check(piped.stdout == raw_of(SOX_RAW, written) and len(piped.stdout) > 0,
              name + ": sox reads other samples from the pipe")
        piped = subprocess.run(
            "%s --no-window %s in.wav -o - | ffmpeg -loglevel error -i - -f f32le -" % (TAPWAV, TAPS),
            shell=True, cwd=work, env=ENV, capture_output=True)
        check(len(piped.stdout) == ours.size * 4 and
              np.array_equal(np.frombuffer(piped.stdout, "<f4").reshape(ours.shape), ours),
              name + ": ffmpeg reads other samples from the pipe")


def of_unknown_length(work):
    """A stream in, a stream out: the header declares no size, and the
    readers take every sample to the end."""
    soundfile.write(os.path.join(work, "in.wav"), signal_of(20000, 2, 7), 44100, subtype="PCM_16")
    _, written = file_run(work, "in.wav")
    # The sizes a writer that cannot seek back leaves.
    with open(os.path.join(work, "in.wav"), "r+b") as f:
        for at in (4, 40):
            f.seek(at)
            f.write(b"\xff\xff\xff\xff")
    done = subprocess.run("cat in.wav | %s --no-window %s /dev/stdin -o -" % (TAPWAV, TAPS),
                          shell=True, cwd=work, env=ENV, capture_output=True)
    check(done.returncode == 0 and done.stdout[4:8] == b"\xff\xff\xff\xff",
          "stream: status %d, RIFF size %r" % (done.returncode, done.stdout[4:8]))
    want = raw_of(SOX_RAW, written)
    check(raw_of(SOX_RAW, done.stdout) == want and len(want) == 80000,
          "stream: sox reads other samples")
    check(raw_of(FFMPEG_RAW, done.stdout) == raw_of(FFMPEG_RAW, written),
          "stream: ffmpeg reads other samples")


def other_descriptors(work):
    """/dev/fd/3 another pipe: the WAV there, the lines on stdout as ever.
    The same pipe as stdout: the lines move to stderr. A FIFO that is stdout
    too, by its name."""
    soundfile.write(os.path.join(work, "in.wav"), signal_of(3000, 1, 3), 8000, subtype="PCM_16")
    reference, written = file_run(work, "in.wav")
    for output in ("/dev/fd/3", "/proc/self/fd/3"):
        read_end, write_end = os.pipe()
        command = "exec %s --no-window -o %s %s in.wav 3>&%d" % (TAPWAV, output, TAPS, write_end)
        child = subprocess.Popen(["bash", "-c", command], cwd=work, env=ENV,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            got = pipe.read()  # the end: the program closed its output
        out, err = child.communicate()
        check(child.returncode == 0 and got == written and out == reference.stdout and
              err == reference.stderr, output + ": status %d, stderr %r" % (child.returncode, err))
    ours, theirs = socket.socketpair()
    child = subprocess.Popen(
        ["bash", "-c", "exec %s --no-window -o /dev/fd/3 %s in.wav 3>&%d" % (TAPWAV, TAPS,
                                                                          ours.fileno())],
        cwd=work, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        pass_fds=(ours.fileno(),))
    ours.close()
    got = b""
    while True:
        received = theirs.recv(65536)
        if not received:
            break
        got += received
    theirs.close()
    out, err = child.communicate()
    check(child.returncode == 0 and got == written and out == reference.stdout,
          "a socket as /dev/fd/3: status %d, stderr %r" % (child.returncode, err))
    done = subprocess.run("%s --no-window -o /dev/fd/3 %s in.wav 3>&1 | cat" % (TAPWAV, TAPS),
                          shell=True, cwd=work, env=ENV, capture_output=True)
    check(done.stdout == written and done.stderr == reference.stdout,
          "/dev/fd/3 that is stdout too: stderr %r" % done.stderr)

    fifo = os.path.join(work, "stdout.fifo")
    os.mkfifo(fifo)
    got = []
    reader = threading.Thread(target=lambda: got.append(open(fifo, "rb").read()))
    reader.start()
    with open(fifo, "wb") as stdout:
        child = subprocess.run([TAPWAV, "--no-window", "-o", "stdout.fifo", TAPS, "in.wav"],
                               cwd=work, env=ENV, stdout=stdout, stderr=subprocess.PIPE)
    reader.join()
    check(got == [written] and child.stderr == reference.stdout,
          "a FIFO as stdout and as the output: stderr %r" % child.stderr)
    os.remove(fifo)


def reader_goes_away(work):
    soundfile.write(os.path.join(work, "in.wav"), signal_of(441000, 2, 5), 44100, subtype="PCM_16")
    for ignored in (False, True):
        what = "a reader that goes away" + (", SIGPIPE ignored" if ignored else "")
        child = subprocess.Popen(
            [TAPWAV, "--no-window", "-o", "-", TAPS, "in.wav"], cwd=work, env=ENV,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignored else None)
        child.stdout.read(1000)
        child.stdout.close()
        err = child.stderr.read()
        child.wait()
        if ignored:
            check(child.returncode == 2 and
                  err.endswith(b"tapwav: standard output: cannot be written: Broken pipe\n"),
                  what + ": status %d, %r" % (child.returncode, err[-200:]))
        else:
            check(child.returncode == -signal.SIGPIPE, what + ": status %d" % child.returncode)
        check(sorted(os.listdir(work)) == ["in.wav"], what + ": left %s" % os.listdir(work))


def descriptor_not_open(work):
    """An output descriptor the caller left closed is refused: the WAV must
    go neither into the null device the run puts on a closed stdout nor
    into whatever file the run opens under that number (the input)."""
    soundfile.write(os.path.join(work, "in.wav"), signal_of(3000, 2, 4), 8000, subtype="PCM_16")
    with open(os.path.join(work, "in.wav"), "rb") as f:
        original = f.read()
    cases = [("-", "standard output", 1), ("/dev/stdout", "/dev/stdout", 1),
             ("/dev/fd/1", "/dev/fd/1", 1), ("/dev/fd/3", "/dev/fd/3", 3),
             ("/proc/self/fd/3", "/proc/self/fd/3", 3), ("/dev/stderr", "/dev/stderr", 2)]
    for output, name, closed in cases:
        what = "-o %s with descriptor %d closed" % (output, closed)
        # Descriptor 3 and up are closed in the child already (close_fds).
        done = tapwav(["-o", output, TAPS, "in.wav"], work,
                      preexec_fn=(lambda: os.close(closed)) if closed < 3 else None)
        with open(os.path.join(work, "in.wav"), "rb") as f:
            kept = f.read() == original
        # With stderr closed the line goes where stderr then leads: nowhere.
        said = b"" if closed == 2 else b"tapwav: %s: cannot be written: Bad file descriptor\n" % name.encode()
        check(done.returncode == 2 and done.stderr == said,
              what + ": status %d, %r" % (done.returncode, done.stderr))
        check(kept and sorted(os.listdir(work)) == ["in.wav"],
              what + ": the input replaced, or left %s" % os.listdir(work))


with tempfile.TemporaryDirectory() as work:
    into_a_pipe(work)
    of_unknown_length(work)
    other_descriptors(work)
    reader_goes_away(work)
    descriptor_not_open(work)

print("output streams: %d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
