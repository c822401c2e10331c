#!/usr/bin/python3
"""metadata_test.py BUILD_DIR SOURCE_DIR

--keep-metadata: the chunks beside the samples (LIST INFO, bext, iXML, axml,
cue, LIST adtl, smpl, inst, unknown ones) come through byte for byte, in
their order, before or after the data as they stood, from a file and from a
pipe; ffprobe and libsndfile read the same tags from out.wav as from the
input. Without the option out.wav is what it always was. A chunk cut short
by the end of the input is left out with a warning.
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
import soundfile

from checks import Tally

build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
COEFFICIENTS = os.path.join(source, "examples/lowpass_biquad.txt")
tally = Tally()
check = tally.check


def le(value, size):
    return value.to_bytes(size, "little")


def chunk(tag, body):
    return tag + le(len(body), 4) + body + (b"\0" if len(body) % 2 else b"")


def riff(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + le(len(body), 4) + body


def fmt(channels, bits, code=1, rate=48000):
    block = channels * bits // 8
    return chunk(b"fmt ", le(code, 2) + le(channels, 2) + le(rate, 4) + le(rate * block, 4) +
                 le(block, 2) + le(bits, 2) + (le(0, 2) if code != 1 else b""))


def samples(frames, channels, bits, seed=1):
    rng = np.random.default_rng(seed)
    if bits == 8:
        return rng.integers(0, 256, frames * channels, dtype=np.int64).astype("u1").tobytes()
    width = bits // 8
    raw = rng.integers(0, 256, frames * channels * width, dtype=np.int64).astype("u1")
    return raw.tobytes()


def bext(description, originator, time_reference):
    body = (description.ljust(256, b"\0") + originator.ljust(32, b"\0") + b"ref".ljust(32, b"\0") +
            b"2024-01-02" + b"03:04:05" + le(time_reference, 8) + le(1, 2) + bytes(64) + bytes(10) +
            bytes(180) + b"A=PCM,F=48000,W=16,M=stereo\r\n")
    return chunk(b"bext", body)


def info(**tags):
    return chunk(b"LIST", b"INFO" + b"".join(chunk(k.encode(), v.encode() + b"\0")
                                             for k, v in tags.items()))


def cue(*positions):
    body = le(len(positions), 4) + b"".join(
        le(i + 1, 4) + le(p, 4) + b"data" + le(0, 4) + le(0, 4) + le(p, 4)
        for i, p in enumerate(positions))
    return chunk(b"cue ", body)


ADTL = chunk(b"LIST", b"adtl" + chunk(b"labl", le(1, 4) + b"first marker\0") +
             chunk(b"note", le(2, 4) + b"odd\0"))
SMPL = chunk(b"smpl", le(0, 4) * 2 + le(20833, 4) + le(60, 4) + le(0, 4) * 3 + le(1, 4) + le(0, 4) +
             le(0, 4) + le(0, 4) + le(100, 4) + le(900, 4) + le(0, 4) + le(0, 4))
INST = chunk(b"inst", bytes([60, 0, 0, 0, 127, 1, 127]))  # 7 bytes: a pad byte follows
IXML = chunk(b"iXML", b'<?xml version="1.0"?><BWFXML><PROJECT>p</PROJECT></BWFXML>')
AXML = chunk(b"axml", b"<ebuCoreMain>x</ebuCoreMain>\n")
UNKNOWN = chunk(b"zZz9", b"\x00\x01\x02" * 333)  # 999 bytes
BOOKKEEPING = [chunk(b"JUNK", bytes(28)), chunk(b"PAD ", bytes(9)), chunk(b"fact", le(400, 4))]


def run(args, cwd, stdin=None, shell=None):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    command = [os.path.join(build, "biquadwav"), "--no-window"] + args
    if shell is not None:
        command = ["bash", "-c", shell % " ".join(command)]
    return subprocess.run(command, cwd=cwd, env=env, capture_output=True, stdin=stdin)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def chunks_of(wav):
    """The chunks behind the RIFF header: (tag, offset of the chunk)."""
    found, at = [], 12
    while at + 8 <= len(wav):
        size = int.from_bytes(wav[at + 4:at + 8], "little")
        found.append((wav[at:at + 4], at))
        at += 8 + size + (size & 1)
    return found


def ffprobe_tags(path):
    done = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "json",
                           path], capture_output=True, text=True)
    return json.loads(done.stdout).get("format", {}).get("tags", {}) if done.returncode == 0 else None


# libsndfile's commands for what it reads beside the tags.
SFC_GET_LOG_INFO, SFC_GET_CUE_COUNT, SFC_GET_CUE, SFC_GET_BROADCAST_INFO = (0x1001, 0x10CD,
                                                                             0x10CE, 0x10F0)
# The lines of libsndfile's log that are no chunk the output carries.
NOT_CARRIED = (b"File", b"Length", b"RIFF", b"WAVE", b"fmt ", b"JUNK", b"PAD ", b"fact", b"data",
               b"End")


def libsndfile_reads(path):
    """The tags, the bext and cue records, and the chunks as libsndfile's
    log describes them (a cue chunk's points, a LIST adtl's labels, an smpl
    chunk's loops, the unknown ones by name and size), as libsndfile gives
    them."""
    ffi, snd = soundfile._ffi, soundfile._snd
    with soundfile.SoundFile(path) as f:
        records = {"tags": f.copy_metadata()}
        for name, command in (("bext", SFC_GET_BROADCAST_INFO), ("cue", SFC_GET_CUE)):
            buffer = ffi.new("char[]", 1 << 16)
            found = snd.sf_command(f._file, command, buffer, 1 << 16)
            records[name] = bytes(ffi.buffer(buffer, 1 << 16)) if found else None
        count = ffi.new("uint32_t*")
        snd.sf_command(f._file, SFC_GET_CUE_COUNT, count, 4)
        # Each point's six numbers; its name is not always cleared.
        if records["cue"] is not None:
            records["cue"] = [records["cue"][4 + 280 * i:28 + 280 * i] for i in range(count[0])]
        log = ffi.new("char[]", 1 << 16)
        snd.sf_command(f._file, SFC_GET_LOG_INFO, log, 1 << 16)
        blocks = []
        for line in ffi.string(log).split(b"\n"):
            if not line.startswith(b" "):
                blocks.append([])
            blocks[-1].append(line)
        records["chunks"] = [b for b in blocks if b and not b[0].lstrip(b"* ").startswith(NOT_CARRIED)]
    return records


def expected_output(plain, before, after, odd_data):
    """out.wav of the plain header's samples (`plain`, as written without
    the option) with the chunks kept: those before the data behind the
    format chunk, those after behind the samples and their pad byte."""
    samples_bytes = plain[44:]
    pad = b"\0" if odd_data and after else b""
    body = b"WAVE" + plain[12:36] + b"".join(before) + plain[36:44] + samples_bytes + pad + \
        b"".join(after)
    return b"RIFF" + le(len(body), 4) + body


FRAMES = 5001  # odd: 8-bit mono data is then odd-sized

# name, channels, bits, chunks before the data, chunks after it; the
# bookkeeping chunks are mixed in and must not come through.
CASES = [
    ("nothing to keep: the plain header", 1, 8, [], []),
    ("broadcast wave", 2, 16, [bext(b"Take 4, scene 12", b"Recorder", 123456789), IXML,
                               info(INAM="Title", IART="Artist", ICMT="Comment")], []),
    ("field recorder, 8-bit mono, chunks after odd data", 1, 8,
     [info(INAM="Before"), IXML], [cue(10, 2000), ADTL, UNKNOWN]),
    ("every kind, 16-bit stereo", 2, 16, [info(INAM="Name", ISFT="tool"), bext(b"d", b"o", 7),
                                          AXML, IXML, cue(0, 100, 4000), ADTL, SMPL, INST,
                                          UNKNOWN], [info(ICMT="after the data")]),
]


def build_input(channels, bits, before, after, chunk_first=True):
    data = chunk(b"data", samples(FRAMES, channels, bits))
    # The first kept chunk may stand before the format chunk: it is written
    # behind the output's own.
    head = [before[0], fmt(channels, bits)] + before[1:] if chunk_first and before else \
        [fmt(channels, bits)] + before
    return riff([head[0]] + BOOKKEEPING[:1] + head[1:] + BOOKKEEPING[1:] + [data] + after)


def kept_chunks(work):
    for name, channels, bits, before, after in CASES:
        wav = build_input(channels, bits, before, after)
        write(os.path.join(work, "in.wav"), wav)
        plain = run([COEFFICIENTS, "in.wav"], work)
        plain_out = read(os.path.join(work, "out.wav"))
        check(plain.returncode == 0 and len(plain_out) == 44 + FRAMES * channels * bits // 8,
              name + ": without the option, not the plain header: status %d" % plain.returncode)
        expected = expected_output(plain_out, before, after, FRAMES * channels * bits // 8 % 2)
        for how, args, shell in (("file", [COEFFICIENTS, "in.wav", "--keep-metadata"], None),
                                 ("pipe", [COEFFICIENTS, "/dev/stdin", "--keep-metadata"],
                                  "cat in.wav | %s")):
            what = "%s, from a %s" % (name, how)
            os.remove(os.path.join(work, "out.wav"))
            done = run(args, work, shell=shell)
            got = read(os.path.join(work, "out.wav"))
            check(done.returncode == 0 and done.stderr == b"",
                  what + ": status %d, %s" % (done.returncode, done.stderr))
            check(done.stdout == plain.stdout, what + ": other stream lines")
            check(got == expected, what + ": chunks %s, expected %s" % (
                [t for t, _ in chunks_of(got)], [t for t, _ in chunks_of(expected)]))
            in_path, out_path = os.path.join(work, "in.wav"), os.path.join(work, "out.wav")
            theirs, ours = ffprobe_tags(in_path), ffprobe_tags(out_path)
            check(ours == theirs and (theirs or not before + after),
                  what + ": ffprobe reads %s, in the input %s" % (ours, theirs))
            theirs, ours = libsndfile_reads(in_path), libsndfile_reads(out_path)
            check(ours == theirs, what + ": libsndfile reads other %s" % [
                k for k in theirs if theirs[k] != ours[k]])
        # Into a pipe (-o -), whose header cannot be written again: a file's
        # chunks are all known before it goes out.
        done = run([COEFFICIENTS, "in.wav", "--keep-metadata", "-o", "-"], work,
                   shell="%s | cat > piped.wav")
        check(done.returncode == 0 and read(os.path.join(work, "piped.wav")) == expected,
              name + ", into a pipe: status %d, %s" % (done.returncode, done.stderr))


def tags_from_tools(work):
    """Files ffmpeg and libsndfile write with tags come through with them."""
    write(os.path.join(work, "plain.wav"), build_input(2, 16, [], []))
    ffmpeg = ["ffmpeg", "-loglevel", "error", "-y", "-i", "plain.wav", "-metadata", "title=T",
              "-metadata", "artist=A", "-write_bext", "1", "-metadata", "description=D",
              "-metadata", "originator=O", "-metadata", "time_reference=48000"]
    subprocess.run(ffmpeg + ["-c:a", "pcm_s16le", "ffmpeg16.wav"], cwd=work, check=True)
    subprocess.run(ffmpeg + ["-c:a", "pcm_s24le", "ffmpeg24.wav"], cwd=work, check=True)
    with soundfile.SoundFile(os.path.join(work, "sndfile.wav"), "w", 48000, 1, "FLOAT") as f:
        f.title, f.comment = "libsndfile title", "libsndfile comment"
        f.write(np.zeros(1001, np.float32))
    for name in ("ffmpeg16.wav", "ffmpeg24.wav", "sndfile.wav"):
        done = run([COEFFICIENTS, name, "--keep-metadata"], work)
        in_path, out_path = os.path.join(work, name), os.path.join(work, "out.wav")
        check(done.returncode == 0 and done.stderr == b"", name + ": %s" % done.stderr)
        check(ffprobe_tags(out_path) == ffprobe_tags(in_path),
              name + ": ffprobe reads %s" % ffprobe_tags(out_path))
        theirs, ours = libsndfile_reads(in_path), libsndfile_reads(out_path)
        check(ours == theirs and theirs["tags"], name + ": libsndfile reads %s of %s" % (
            ours["tags"], theirs["tags"]))
        check(soundfile.info(out_path).subtype == soundfile.info(in_path).subtype,
              name + ": another encoding")


def cut_short(work):
    """A chunk after the data that the input's end cuts short is left out,
    with one warning naming the program and the file; the chunks before it
    come through, and so does the rest."""
    before, after = [info(INAM="kept")], [cue(5), UNKNOWN]
    whole = build_input(2, 16, before, after, chunk_first=False)
    write(os.path.join(work, "cut.wav"), whole[:-100])
    write(os.path.join(work, "whole.wav"), whole[:-len(UNKNOWN)])  # what should come through
    run([COEFFICIENTS, "whole.wav", "--keep-metadata"], work)
    want = read(os.path.join(work, "out.wav"))
    for how, args, shell in (("file", [COEFFICIENTS, "cut.wav", "--keep-metadata"], None),
                             ("pipe", [COEFFICIENTS, "/dev/stdin", "--keep-metadata"],
                              "cat cut.wav | %s")):
        done = run(args, work, shell=shell)
        got = read(os.path.join(work, "out.wav"))
        warning = (b"biquadwav: warning: %s: the \"zZz9\" chunk after the data declares 999 "
                   b"bytes, but the file ends 900 bytes into it; it is not copied\n" %
                   (b"cut.wav" if how == "file" else b"/dev/stdin"))
        check(done.returncode == 0 and done.stderr == warning,
              "cut short, from a %s: status %d, %s" % (how, done.returncode, done.stderr))
        check(got == want, "cut short, from a %s: chunks %s" % (how, chunks_of(got)))


def peak_run(shell, work):
    """The status and stderr of a shell command that runs the program under
    /usr/bin/time ("%s" stands for it), and the program's peak resident
    memory in MiB. (A child of this process would count its memory too.)"""
    timed = "/usr/bin/time -f %M -o rss.txt " + os.path.join(build, "biquadwav")
    done = subprocess.run(["bash", "-c", shell % timed], cwd=work, capture_output=True,
                          env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    with open(os.path.join(work, "rss.txt")) as f:
        return done.returncode, done.stderr, int(f.read().split()[-1]) / 1024


def unsized_data(work):
    """Bytes after a data chunk that declares 0 may be samples a writer could
    not size: they are not taken for chunks, as they are not filtered."""
    wav = riff([fmt(2, 16), info(INAM="kept"), chunk(b"data", b"")]) + samples(100, 2, 16)
    write(os.path.join(work, "unsized.wav"), wav)
    outputs = []
    for args in ([], ["--keep-metadata"]):
        done = run([COEFFICIENTS, "unsized.wav"] + args, work)
        outputs.append(read(os.path.join(work, "out.wav")))
        check(done.returncode == 0 and done.stderr.count(b"\n") == 1 and
              b"so the 400 bytes after it are not filtered" in done.stderr,
              "data size 0 %s: %s" % (args, done.stderr))
    check(outputs[1] == expected_output(outputs[0], [info(INAM="kept")], [], False),
          "data size 0: chunks %s" % chunks_of(outputs[1]))


def big_chunk(work):
    """A chunk of 24 MiB before the data, from a file and from a pipe (where
    it is held in a temporary file), comes through whole. Prints the peak
    memory of each run, and of a run without the option."""
    big = chunk(b"levl", bytes(range(256)) * (3 << 15) + b"end")
    wav = build_input(1, 16, [big], [info(INAM="after")])
    write(os.path.join(work, "big.wav"), wav)
    program = "%s --no-window " + COEFFICIENTS
    _, _, without = peak_run(program + " big.wav", work)
    for how, shell in (("file", program + " big.wav --keep-metadata"),
                       ("pipe", "cat big.wav | " + program + " /dev/stdin --keep-metadata")):
        status, errors, peak = peak_run(shell, work)
        print("24 MiB chunk from a %s: peak resident memory %.1f MiB (%.1f MiB without "
              "--keep-metadata)" % (how, peak, without))
        got = read(os.path.join(work, "out.wav"))
        at = dict(chunks_of(got)).get(b"levl")
        check(status == 0 and at is not None and got[at:at + len(big)] == big,
              "24 MiB chunk, from a %s: status %d %s" % (how, status, errors))
        check(int.from_bytes(got[4:8], "little") == len(got) - 8,
              "24 MiB chunk, from a %s: RIFF size" % how)


def partial_frame(work):
    """A data chunk that ends in part of a frame, chunks after it, into a
    pipe, whose header cannot be written again: the chunks stand where that
    header says they do, and the whole frames are those of out.wav."""
    after = info(INAM="after a partial frame")
    wav = riff([fmt(1, 16), chunk(b"data", samples(FRAMES, 1, 16) + b"\x7f"), after])
    write(os.path.join(work, "partial.wav"), wav)
    run([COEFFICIENTS, "partial.wav", "--keep-metadata"], work)
    want = soundfile.read(os.path.join(work, "out.wav"), dtype="int16")[0]
    for how, shell in (("a file", "%s -o - partial.wav | cat > piped.wav"),
                       ("a pipe", "cat partial.wav | %s -o - /dev/stdin | cat > piped.wav")):
        done = run([COEFFICIENTS, "--keep-metadata"], work, shell=shell)
        got = read(os.path.join(work, "piped.wav"))
        found = chunks_of(got)
        at = dict(found).get(b"LIST")
        check(done.returncode == 0 and [t for t, _ in found] == [b"fmt ", b"data", b"LIST"] and
              at is not None and got[at:at + len(after)] == after,
              "partial frame from %s into a pipe: status %d, chunks %s" % (how, done.returncode, found))
        check(how == "a pipe" or int.from_bytes(got[4:8], "little") == len(got) - 8,
              "partial frame from %s into a pipe: RIFF size" % how)
        piped = os.path.join(work, "piped.wav")
        check(np.array_equal(soundfile.read(piped, dtype="int16")[0], want),
              "partial frame from %s into a pipe: other samples" % how)


def no_chunk_after(work):
    """Bytes after the last chunk that are no chunk, an ID with a NUL byte
    (zeros a writer or a copy left at the end of a file), end the walk with
    one warning: they are not copied as chunks."""
    whole = build_input(2, 16, [info(INAM="kept")], [cue(5)])
    write(os.path.join(work, "whole.wav"), whole)
    run([COEFFICIENTS, "whole.wav", "--keep-metadata"], work)
    want = read(os.path.join(work, "out.wav"))
    write(os.path.join(work, "zeros.wav"), whole + bytes(65536))
    for how, args, shell in (("file", [COEFFICIENTS, "zeros.wav", "--keep-metadata"], None),
                             ("pipe", [COEFFICIENTS, "/dev/stdin", "--keep-metadata"],
                              "cat zeros.wav | %s")):
        done = run(args, work, shell=shell)
        got = read(os.path.join(work, "out.wav"))
        check(done.returncode == 0 and done.stderr.count(b"\n") == 1 and
              b"is no chunk" in done.stderr,
              "zeros after the last chunk, from a %s: status %d, %s" % (
                  how, done.returncode, done.stderr[-300:]))
        check(got == want, "zeros after the last chunk, from a %s: chunks %s" % (
            how, [t for t, _ in chunks_of(got)][:8]))


with tempfile.TemporaryDirectory() as work:
    kept_chunks(work)
    tags_from_tools(work)
    cut_short(work)
    unsized_data(work)
    partial_frame(work)
    no_chunk_after(work)
    big_chunk(work)

print("metadata:", tally.summary())
sys.exit(1 if tally.failures else 0)
