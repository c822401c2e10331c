#!/usr/bin/python3
"""block_codecs_test.py BLOCK_DECODE_TOOL

The block decoders (wav/block_codecs, through tests/block_decode_tool)
against sox and libsndfile (python3-soundfile), sample for sample and frame
for frame: on files sox encodes from real signals, and on files of random
block bytes (random headers, step indexes, predictors, deltas, coefficient
tables, nibbles and GSM frames) that no encoder writes. Where sox and
libsndfile differ (listed below), the decoders follow sox, and such files are
compared with sox alone, as are ADPCM files of more than two channels, which
libsndfile does not decode. Then format chunks: the tool refuses exactly
those that sox or libsndfile refuses, of more than two channels those that
sox refuses.

Where the two differ:
- a truncated last block: sox decodes IMA and Microsoft ADPCM as far as the
  bytes go and drops a GSM block; libsndfile drops a Microsoft ADPCM block
  and gives a whole block's frames for IMA (decoded from the bytes after
  the data chunk and those left from the block before) and for GSM;
- an IMA step index beyond 88 in a block header: sox starts at 0,
  libsndfile at 88;
- Microsoft ADPCM: libsndfile uses the standard 7 coefficient pairs whatever
  the format chunk holds, and keeps the delta to 16 bits; sox reads the
  table and computes in 32-bit ints.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np
import soundfile

from checks import Tally

tool = os.path.abspath(sys.argv[1])
scratch = tempfile.mkdtemp(prefix="block_codecs_test.")
random.seed(20)
tally = Tally()
check = tally.check

MS_STANDARD = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]
MS_ADAPTATION = [230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230]


# --- files ---

def chunk(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag.encode() + struct.pack("<I", len(body)) + body + pad


def riff(fmt, data, fact=None):
    body = b"WAVE" + chunk("fmt ", fmt)
    if fact is not None:
        body += chunk("fact", struct.pack("<I", fact))
    return b"RIFF" + struct.pack("<I", len(body) + len(chunk("data", data))) + body + \
        chunk("data", data)


def format_chunk(code, channels, align, bits, extension, extension_size=None, rate=8000):
    size = len(extension) if extension_size is None else extension_size
    return struct.pack("<HHIIHHH", code, channels, rate, rate * align // 256 or 1, align, bits,
                       size) + extension


def ima_format(channels, align, frames=None, bits=4):
    if frames is None:
        frames = 1 + 8 * (align // (4 * channels) - 1)
    return format_chunk(0x11, channels, align, bits, struct.pack("<H", frames))


def ms_format(channels, align, coefficients=MS_STANDARD, frames=None, bits=4, count=None):
    if frames is None:
        frames = 2 + (align - 7 * channels) * 2 // channels
    extension = struct.pack("<HH", frames, len(coefficients) if count is None else count)
    extension += b"".join(struct.pack("<hh", *pair) for pair in coefficients)
    return format_chunk(0x02, channels, align, bits, extension)


def gsm_format(channels=1, align=65, frames=320, bits=0):
    return format_chunk(0x31, channels, align, bits, struct.pack("<H", frames), rate=8000)


def write(name, data):
    path = os.path.join(scratch, name + ".wav")
    with open(path, "wb") as f:
        f.write(data)
    return path


# --- decoders ---

def tool_decode(path):
    r = subprocess.run([tool, path], capture_output=True)
    if r.returncode == 3:
        return None, r.stderr.decode().strip()
    if r.returncode != 0:
        return None, "status %d: %s" % (r.returncode, r.stderr.decode().strip())
    return np.frombuffer(r.stdout, "<i2"), None


def sox_decode(path):
    r = subprocess.run(["sox", "-V1", path, "-t", "raw", "-e", "signed", "-b", "16", "-"],
                       capture_output=True)
    if r.returncode != 0:
        return None, r.stderr.decode().strip()
    return np.frombuffer(r.stdout, "<i2"), None


def sf_decode(path):
    try:
        samples, _ = soundfile.read(path, dtype="int16", always_2d=True)
        return samples.reshape(-1), None
    except Exception as e:  # soundfile raises its own and RuntimeError
        return None, str(e)


def compare(name, data, channels, with_libsndfile=True):
    """The tool's samples and frame count against sox's, and libsndfile's."""
    path = write(name, data)
    mine, refusal = tool_decode(path)
    if mine is None:
        check(False, "%s: the tool refuses: %s" % (name, refusal))
        return
    references = [("sox", sox_decode)] + ([("libsndfile", sf_decode)] if with_libsndfile else [])
    for who, decode in references:
        theirs, error = decode(path)
        if theirs is None:
            check(False, "%s: %s refuses: %s" % (name, who, error))
            continue
        same = len(mine) == len(theirs) and np.array_equal(mine, theirs)
        detail = ""
        if not same:
            n = min(len(mine), len(theirs))
            first = next((i for i in range(n) if mine[i] != theirs[i]), n)
            detail = " (%d frames against %d; first difference at sample %d)" % (
                len(mine) // channels, len(theirs) // channels, first)
        check(same, "%s: the samples differ from %s's%s" % (name, who, detail))


# --- files sox encodes ---

def sox_encoded():
    source = os.path.join(scratch, "source.wav")
    for rate, channels in [(8000, 1), (8000, 2), (22050, 1), (44100, 2), (48000, 1), (8000, 3),
                           (44100, 6), (48000, 8)]:
        # A sweep, and beside it noise and sweeps of their own.
        generators = ["sine", "300-3000"] + ["whitenoise", "sine 3000-200", "square 50-500"][
            :channels - 1]
        generators = " ".join(generators).split()
        subprocess.run(["sox", "-V1", "-n", "-r", str(rate), "-c", str(channels), source,
                        "synth", "0.7"] + generators + ["vol", "0.8"], check=True)
        for encoding, key in [("ima-adpcm", "ima"), ("ms-adpcm", "ms")]:
            out = os.path.join(scratch, "sox_%s_%d_%d.wav" % (key, rate, channels))
            subprocess.run(["sox", "-V1", source, "-e", encoding, out], check=True)
            with open(out, "rb") as f:
                compare(os.path.basename(out)[:-4], f.read(), channels,
                        with_libsndfile=channels <= 2)
    # GSM 6.10 at 8000 Hz: 16 blocks, and 13, whose data chunk sox pads to an
    # even size with a byte libsndfile decodes as a block of its own.
    for seconds, blocks in [("0.64", 16), ("0.52", 13)]:
        subprocess.run(["sox", "-V1", "-n", "-r", "8000", "-c", "1", source, "synth", seconds,
                        "sine", "200-3000", "vol", "0.9"], check=True)
        out = os.path.join(scratch, "sox_gsm_%d.wav" % blocks)
        subprocess.run(["sox", "-V1", source, "-e", "gsm-full-rate", out], check=True)
        with open(out, "rb") as f:
            compare("sox_gsm_%d" % blocks, f.read(), 1, with_libsndfile=blocks % 2 == 0)


# --- files of random block bytes ---

def ima_blocks(channels, align, count, max_index=255):
    data = bytearray(random.randbytes(align * count))
    for start in range(0, len(data), align):
        for c in range(channels):
            data[start + 4 * c + 2] = random.randint(0, max_index)
    return bytes(data)


def tame_ms_blocks(channels, align, count):
    """Standard predictors and random headers; random nibbles, except that one
    that would carry a delta (negative ones too: the header's) out of 16 bits
    is replaced by one that shrinks it, so that sox and libsndfile agree."""
    data = bytearray()
    frames = 2 + (align - 7 * channels) * 2 // channels
    for _ in range(count):
        deltas = [random.randint(-32768, 32767) for _ in range(channels)]
        header = bytes(random.randint(0, 6) for _ in range(channels))
        header += b"".join(struct.pack("<h", d) for d in deltas)
        header += random.randbytes(4 * channels)
        nibbles = []
        for k in range((frames - 2) * channels):
            c = k % channels
            n = random.randint(0, 15)
            if not -32768 <= (MS_ADAPTATION[n] * deltas[c]) >> 8 <= 32767:
                n = random.choice([0, 1, 2, 3, 13, 14, 15])
            deltas[c] = max(16, (MS_ADAPTATION[n] * deltas[c]) >> 8)
            nibbles.append(n)
        nibbles += [0] * (len(nibbles) % 2)
        body = bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))
        data += (header + body + bytes(align))[:align]
    return bytes(data)


def random_coefficients(count):
    return [(random.randint(-32768, 32767), random.randint(-32768, 32767)) for _ in range(count)]


def random_files():
    for channels in (1, 2, 3, 6, 8):
        both = channels <= 2  # libsndfile decodes them too
        group = 4 * channels
        for groups in (1, 2, 9, 64, 257):
            align = group * groups
            compare("ima_random_%d_%d" % (channels, align),
                    riff(ima_format(channels, align), ima_blocks(channels, align, 5, 88)),
                    channels, with_libsndfile=both)
            # Step indexes beyond 88, and truncated last blocks: sox alone.
            compare("ima_index_%d_%d" % (channels, align),
                    riff(ima_format(channels, align), ima_blocks(channels, align, 5)), channels,
                    with_libsndfile=False)
        align = 36 * channels
        for extra in (1, group - 1, group, group + 1, 3 * group + 2, align - 1):
            data = ima_blocks(channels, align, 4, 88)[:3 * align + extra]
            compare("ima_truncated_%d_%d" % (channels, extra),
                    riff(ima_format(channels, align), data), channels, with_libsndfile=False)

        if not both:
            # sox takes the groups that fit: blocks that end inside one.
            for align in (group, group + 1, 9 * group - 1, 20 * group + 3):
                compare("ima_part_group_%d_%d" % (channels, align),
                        riff(ima_format(channels, align, 1 + 8 * (align // group - 1)),
                             ima_blocks(channels, align, 4)), channels, with_libsndfile=False)
        shortest = {1: 10, 2: 26}.get(channels, 7 * channels)
        for align in (shortest, shortest + 1, 129 * channels, 256 * channels, 2048):
            compare("ms_tame_%d_%d" % (channels, align),
                    riff(ms_format(channels, align), tame_ms_blocks(channels, align, 4)),
                    channels, with_libsndfile=both)
            # Whole random blocks: predictors 0 to 255, deltas past 16 bits;
            # with the standard table and with random ones.
            for count in (7, 8, 256):
                table = MS_STANDARD if count == 7 else random_coefficients(count)
                compare("ms_random_%d_%d_%d" % (channels, align, count),
                        riff(ms_format(channels, align, table), random.randbytes(4 * align)),
                        channels, with_libsndfile=False)
        align = 64 * channels
        header = 7 * channels
        for extra in (1, header - 1, header, header + 1, header + 7, align - 1):
            data = tame_ms_blocks(channels, align, 4)[:3 * align + extra]
            compare("ms_truncated_%d_%d" % (channels, extra),
                    riff(ms_format(channels, align), data), channels, with_libsndfile=False)

    compare("gsm_random", riff(gsm_format(), random.randbytes(65 * 10)), 1)
    for extra in (1, 32, 33, 64):
        compare("gsm_truncated_%d" % extra, riff(gsm_format(), random.randbytes(65 * 3 + extra)),
                1, with_libsndfile=False)
    # A fact chunk's count changes nothing, shorter or longer.
    for fact in (0, 100, 10000):
        compare("ima_fact_%d" % fact, riff(ima_format(1, 256), ima_blocks(1, 256, 3, 88), fact),
                1)
        compare("ms_fact_%d" % fact, riff(ms_format(1, 256), tame_ms_blocks(1, 256, 3), fact), 1)
        compare("gsm_fact_%d" % fact, riff(gsm_format(), random.randbytes(65 * 4), fact), 1)


# --- format chunks ---

# Format chunks of more than two channels that sox decodes and the tool
# refuses, and why.
REFUSED_ANYWAY = {
    "ima 9 channels": "the programs filter at most 8 channels",
    "ms 9 channels": "the programs filter at most 8 channels",
    # No encoder writes them; mono and stereo ones libsndfile refuses.
    "ima 3 channels frames fewer": "blocks that declare fewer frames than they hold",
    "ms 3 channels frames fewer": "blocks that declare fewer frames than they hold",
}


def refusals():
    """Each format chunk, with a few blocks behind it: the tool refuses it
    exactly when sox or libsndfile does, but for REFUSED_ANYWAY."""
    ms7 = ms_format(1, 128)
    chunks = [
        ("ima ok", ima_format(1, 36)),
        ("ima 3 bits", ima_format(1, 36, bits=3)),
        ("ima 8 bits", ima_format(1, 36, bits=8)),
        ("ima no channels", ima_format(1, 36)[:2] + b"\0\0" + ima_format(1, 36)[4:]),
        ("ima 3 channels", ima_format(3, 108)),
        ("ima 8 channels", ima_format(8, 2048)),
        ("ima 9 channels", ima_format(9, 36 * 9)),
        ("ima 3 channels block of headers", ima_format(3, 12)),
        ("ima 3 channels block too small", ima_format(3, 11, frames=1)),
        ("ima 3 channels block not whole groups", ima_format(3, 110, frames=65)),
        ("ima 3 channels frames fewer", ima_format(3, 108, frames=57)),
        ("ima 3 channels frames more", ima_format(3, 108, frames=73)),
        ("ima 3 channels 3 bits", ima_format(3, 108, bits=3)),
        ("ima no extension", ima_format(1, 36)[:16]),
        ("ima empty extension", format_chunk(0x11, 1, 36, 4, b"")),
        ("ima extension size 0", format_chunk(0x11, 1, 36, 4, struct.pack("<H", 65), 0)),
        ("ima extension past the chunk", format_chunk(0x11, 1, 36, 4, struct.pack("<H", 65), 4)),
        ("ima longer extension", format_chunk(0x11, 1, 36, 4, struct.pack("<HH", 65, 0))),
        ("ima block of a header", ima_format(1, 4)),
        ("ima block too small", ima_format(1, 3, frames=1)),
        ("ima block of 0", ima_format(1, 0, frames=1)),
        ("ima block not whole groups", ima_format(1, 38)),
        ("ima stereo block not whole groups", ima_format(2, 36, frames=29)),
        ("ima frames fewer", ima_format(1, 36, frames=57)),
        ("ima frames more", ima_format(1, 36, frames=73)),
        ("ima frames 0", ima_format(1, 36, frames=0)),
        ("ima frames not 8k+1", ima_format(1, 36, frames=64)),
        ("ima largest block", ima_format(1, 32768)),
        ("ms ok", ms7),
        ("ms stereo ok", ms_format(2, 256)),
        ("ms 3 bits", ms_format(1, 128, bits=3)),
        ("ms 3 channels", ms_format(3, 384)),
        ("ms no extension", ms7[:16]),
        ("ms extension cut", ms7[:30]),
        ("ms extension without coefficients", format_chunk(0x02, 1, 128, 4, struct.pack("<H", 244))),
        ("ms frames fewer", ms_format(1, 128, frames=243)),
        ("ms frames more", ms_format(1, 128, frames=245)),
        ("ms frames 0", ms_format(1, 128, frames=0)),
        ("ms block 9", ms_format(1, 9)),
        ("ms block 10", ms_format(1, 10)),
        ("ms stereo block 25", ms_format(2, 25)),
        ("ms stereo block 26", ms_format(2, 26)),
        ("ms 3 channels block 20", ms_format(3, 20)),
        ("ms 3 channels block 21", ms_format(3, 21)),
        ("ms 5 channels block 36", ms_format(5, 36)),
        ("ms 8 channels ok", ms_format(8, 2048)),
        ("ms 9 channels", ms_format(9, 2048)),
        ("ms 8 channels frames more", ms_format(8, 2048, frames=507)),
        ("ms 3 channels frames fewer", ms_format(3, 384, frames=243)),
        ("ms odd stereo block", ms_format(2, 129)),
        ("ms 6 pairs", ms_format(1, 128, MS_STANDARD[:6])),
        ("ms 256 pairs", ms_format(1, 128, random_coefficients(256))),
        ("ms 257 pairs", ms_format(1, 128, random_coefficients(257))),
        ("ms count beyond its pairs", ms_format(1, 128, count=8)),
        ("ms block beyond 16-bit frames", ms_format(1, 40000, frames=0)),
        ("gsm ok", gsm_format()),
        ("gsm 16 bits", gsm_format(bits=16)),
        ("gsm 2 channels", gsm_format(channels=2)),
        ("gsm 2 channels, 130 bytes", gsm_format(channels=2, align=130)),
        ("gsm block 64", gsm_format(align=64)),
        ("gsm frames 160", gsm_format(frames=160)),
        ("gsm no extension", gsm_format()[:16]),
        ("gsm extension past the chunk", format_chunk(0x31, 1, 65, 0, struct.pack("<H", 320), 4)),
    ]
    for name, fmt in chunks:
        if len(fmt) % 2:
            fmt += b"\0"  # sox does not skip a format chunk's pad byte
        align = struct.unpack("<H", fmt[12:14])[0] if len(fmt) >= 14 else 0
        path = write("format_" + name.replace(" ", "_"), riff(fmt, random.randbytes(3 * max(align, 8))))
        mine, refusal = tool_decode(path)
        sox_refuses = sox_decode(path)[0] is None
        channels = struct.unpack("<H", fmt[2:4])[0]
        sf_refuses = channels <= 2 and sf_decode(path)[0] is None
        if refusal is not None and refusal.startswith("status"):
            check(False, "%s: the tool fails: %s" % (name, refusal))
            continue
        check((mine is None) == (sox_refuses or sf_refuses or name in REFUSED_ANYWAY),
              "%s: the tool %s; sox %s, libsndfile %s" % (
                  name, "refuses (%s)" % refusal if mine is None else "decodes",
                  "refuses" if sox_refuses else "decodes",
                  "is not asked" if channels > 2 else "refuses" if sf_refuses else "decodes"))
        check(name not in REFUSED_ANYWAY or not sox_refuses,
              "%s: sox refuses it too, which REFUSED_ANYWAY need not say" % name)


sox_encoded()
random_files()
refusals()
print(tally.summary())
if tally.failures:
    print("the files are kept in", scratch)
    sys.exit(1)
shutil.rmtree(scratch)
