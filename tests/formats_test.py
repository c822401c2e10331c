#!/usr/bin/python3
"""formats_test.py BUILD_DIR SOURCE_DIR

Every sample encoding and channel count through both programs, checked from
outside: the input files are written by libsndfile (python3-soundfile), the
filters are modelled here in numpy's single precision, the G.711 coding as
Sun's reference coder does it, and out.wav is read back by libsndfile, scipy.io.wavfile
and sox, which must all see the input's format and the modelled samples.
Compressed ones (ADPCM, GSM) as sox and libsndfile decode them. Then WAV
streams through pipes and FIFOs, and files of other formats named .wav,
converted as their refusal says.
"""
import os
import subprocess
import sys
import tempfile
import threading
import time
import warnings

import numpy as np
import soundfile
from scipy.io import wavfile

from checks import Tally

build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
FRAMES = 9000  # crosses the programs' 4096-frame batches twice
RATE = 44100
tally = Tally()
check = tally.check


def numbers(path):
    with open(path) as f:
        return [np.float32(float(line)) for line in f if line.strip()]


# --- the filters, from their difference equations, in single precision ---

def fir(taps, x):
    """y[n] = h[0] x[n] + h[1] x[n-1] + ..., summed from h[0] on, from +0."""
    y = np.zeros_like(x)
    for k, h in enumerate(taps):
        past = np.zeros_like(x)
        past[k:] = x[:len(x) - k]
        y = y + h * past
    return y


def biquads(entries, x):
    """Direct Form I sections: y = a0 x + a1 x1 + a2 x2 - b1 y1 - b2 y2."""
    sections = []
    for k in range(0, len(entries), 5):
        c = [np.float32(1)] + [np.float32(0)] * 4
        c[:len(entries[k:k + 5])] = entries[k:k + 5]
        sections.append(c)
    channels = x.shape[1]
    state = [[np.zeros(channels, np.float32) for _ in range(4)] for _ in sections]
    y = np.empty_like(x)
    for n in range(len(x)):
        v = x[n]
        for (a0, a1, a2, b1, b2), s in zip(sections, state):
            x1, x2, y1, y2 = s
            out = a0 * v + a1 * x1 + a2 * x2 - b1 * y1 - b2 * y2
            s[:] = [v, x1, out, y1]
            v = out
        y[n] = v
    return y


def truncated(v):
    """Toward zero, saturating at the 32-bit range, NaN to 0."""
    w = np.nan_to_num(v.astype(np.float64), nan=0.0, posinf=2.0**31, neginf=-2.0**31)
    return np.clip(np.trunc(w), -2.0**31, 2.0**31 - 1).astype(np.int64)


def wrapped(t, bits):
    return ((t + 2**(bits - 1)) % 2**bits) - 2**(bits - 1)


def segments(magnitude, ends):
    """The G.711 segment of each magnitude: the first end at or above it, 8 past the last."""
    return np.searchsorted(np.array(ends), magnitude, side="left")


def lin2ulaw(t16):
    """u-law codes of 16-bit samples, from their 14 high bits."""
    v = t16 >> 2
    magnitude = np.minimum(np.abs(v), 8159) + 33
    seg = segments(magnitude, [0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF])
    code = np.where(seg >= 8, 0x7F, (seg << 4) | ((magnitude >> (seg + 1)) & 0xF))
    return code ^ np.where(v < 0, 0x7F, 0xFF)


def ulaw2lin(code):
    u = ~code & 0xFF
    t = (((u & 0xF) << 3) + 0x84) << ((u & 0x70) >> 4)
    return np.where(u & 0x80, 0x84 - t, t - 0x84)


def lin2alaw(t16):
    """A-law codes of 16-bit samples, from their 13 high bits."""
    v = t16 >> 3
    magnitude = np.where(v >= 0, v, -v - 1)
    seg = segments(magnitude, [0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF])
    code = np.where(seg >= 8, 0x7F, (seg << 4) | ((magnitude >> np.maximum(seg, 1)) & 0xF))
    return code ^ np.where(v >= 0, 0xD5, 0x55)


def alaw2lin(code):
    a = code ^ 0x55
    seg = (a & 0x70) >> 4
    t = (((a & 0xF) << 4) + np.where(seg == 0, 8, 0x108)) << np.maximum(seg - 1, 0)
    return np.where(a & 0x80, t, -t)


def companded(t16, lin2code, code2lin):
    return code2lin(lin2code(wrapped(t16, 16))).astype(np.int64)


# What each encoding stores, as libsndfile reads it back: the dtype to ask
# for, the shift that brings it to the file's own scale, and the model of
# the output sample from the filter's float.
ENCODINGS = {
    "PCM_U8": ("int16", 8, lambda v: wrapped(truncated(v), 8)),
    "PCM_16": ("int16", 0, lambda v: wrapped(truncated(v), 16)),
    "PCM_24": ("int32", 8, lambda v: wrapped(truncated(v), 24)),
    "PCM_32": ("int32", 0, truncated),
    "FLOAT": ("float32", 0, lambda v: v),
    "DOUBLE": ("float64", 0, lambda v: v.astype(np.float64)),
    "ULAW": ("int16", 0, lambda v: companded(truncated(v), lin2ulaw, ulaw2lin)),
    "ALAW": ("int16", 0, lambda v: companded(truncated(v), lin2alaw, alaw2lin)),
}


WIDTHS = {"PCM_U8": 1, "PCM_16": 2, "PCM_24": 3, "PCM_32": 4, "FLOAT": 4, "DOUBLE": 8, "ULAW": 1,
          "ALAW": 1}


def read_scaled(path, subtype):
    dtype, shift, _ = ENCODINGS[subtype]
    data, _ = soundfile.read(path, dtype=dtype, always_2d=True)
    return data >> shift if shift else data


def test_signal(channels, subtype):
    """A sweep and noise per channel at 0.8 of full scale; floats go past it."""
    n = np.arange(FRAMES)
    rng = np.random.default_rng(channels)
    columns = []
    for c in range(channels):
        tone = np.sin(2 * np.pi * (200 + 700 * c) * n / RATE * (1 + n / FRAMES))
        columns.append(0.6 * tone + 0.2 * rng.uniform(-1, 1, FRAMES))
    x = np.stack(columns, axis=1)
    if subtype in ("FLOAT", "DOUBLE"):
        x[:, -1] *= 1.8
    return x


def sox_reads(path):
    info = {}
    for flag in ("-c", "-r", "-b", "-e"):
        info[flag] = subprocess.run(["soxi", flag, path], capture_output=True, text=True).stdout
    return info


def scipy_reads(path):
    warnings.simplefilter("ignore", wavfile.WavFileWarning)  # about the fact chunk
    try:
        return wavfile.read(path)[1]
    except ValueError:
        return None  # formats scipy does not read (G.711)


def run(program, coefficients, wav, cwd, stdin=None):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    return subprocess.run([os.path.join(build, program), coefficients, wav], cwd=cwd, env=env,
                          capture_output=True, stdin=stdin)


def output_of(work):
    """The bytes of out.wav in `work`; none when there is no out.wav."""
    path = os.path.join(work, "out.wav")
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def without_reserve(wav):
    """A WAV without the 36-byte JUNK chunk that keeps room for 64-bit sizes."""
    if wav[12:16] != b"JUNK":
        return b"not reserved"
    riff_size = int.from_bytes(wav[4:8], "little") - 36
    return wav[:4] + riff_size.to_bytes(4, "little") + wav[8:12] + wav[48:]


def channel_mask(path):
    """The extensible format's channel mask as stored; None without one."""
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at + 8 <= len(data):
        size = int.from_bytes(data[at + 4:at + 8], "little")
        if data[at:at + 4] == b"fmt ":
            body = data[at + 8:at + 8 + size]
            return body[20:24] if body[:2] == b"\xfe\xff" else None
        at += 8 + size + (size & 1)
    return None


def remove(work, *names):
    for name in names:
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))


FILTERS = {
    "biquadwav": (biquads, os.path.join(source, "examples/lowpass_biquad.txt")),
    "tapwav": (fir, os.path.join(source, "examples/lowpass_fir.txt")),
}

# encoding, channels, container ("WAVEX": the extensible format chunk; "RF64":
# 64-bit sizes in a ds64 chunk, with the extensible format)
TABLE = [(subtype, channels, "WAV") for subtype in ENCODINGS for channels in (1, 2, 6)] + [
    ("PCM_24", 2, "WAVEX"),
    ("FLOAT", 8, "WAVEX"),
    ("PCM_16", 3, "WAV"),
    ("PCM_32", 5, "WAVEX"),
] + [(subtype, 2, "RF64") for subtype in ENCODINGS] + [("PCM_U8", 1, "RF64"), ("DOUBLE", 7, "RF64")]


def encodings_table(work):
    for subtype, channels, container in TABLE:
        source_wav = os.path.join(work, "in.wav")
        soundfile.write(source_wav, test_signal(channels, subtype), RATE, subtype=subtype,
                        format=container)
        # The filters' input: the stored samples as libsndfile decodes them.
        x = read_scaled(source_wav, subtype).astype(np.float32)
        for program, (model, coefficients) in FILTERS.items():
            name = "%s %s %d ch %s" % (program, subtype, channels, container)
            done = run(program, coefficients, "in.wav", work)
            check(done.returncode == 3, name + ": status %d, %s" % (done.returncode, done.stderr))
            out_wav = os.path.join(work, "out.wav")
            if done.returncode != 3:
                continue
            y = model(numbers(coefficients), x)
            expected = ENCODINGS[subtype][2](y)
            got = read_scaled(out_wav, subtype)
            check(got.shape == expected.shape and np.array_equal(got, expected, equal_nan=True),
                  name + ": libsndfile reads other samples than the model's")
            info_in, info_out = soundfile.info(source_wav), soundfile.info(out_wav)
            check((info_out.subtype, info_out.channels, info_out.samplerate) ==
                  (info_in.subtype, info_in.channels, info_in.samplerate),
                  name + ": libsndfile sees %s, input %s" % (info_out, info_in))
            check(sox_reads(out_wav) == sox_reads(source_wav), name + ": sox sees another format")
            # The readers take any speaker positions: compare them as stored.
            plain = subtype in ("PCM_U8", "PCM_16") and channels <= 2
            extensible = not plain and (channel_mask(source_wav) is not None or channels > 2)
            want_mask = channel_mask(source_wav) or bytes(4) if extensible else None
            check(channel_mask(out_wav) == want_mask,
                  name + ": channel mask %r, input's %r" % (channel_mask(out_wav), want_mask))
            theirs, ours = scipy_reads(source_wav), scipy_reads(out_wav)
            if theirs is not None:
                check(ours is not None and ours.dtype == theirs.dtype, name + ": scipy dtype")
                ours = ours.reshape(len(ours), -1).astype(np.float64)
                if subtype == "PCM_U8":
                    ours -= 128
                elif subtype == "PCM_24" and theirs.dtype == np.int32:
                    ours = np.floor(ours / 256)
                check(np.array_equal(ours, expected.astype(np.float64), equal_nan=True),
                      name + ": scipy reads other samples than the model's")
            lines = "bytes_per_sample is %d.\nmono1_stereo2 is %d.\n" % (WIDTHS[subtype], channels)
            check(lines.encode() in done.stdout, name + ": stream lines " + done.stdout.decode())


def sox_samples(path, subtype):
    """The samples of `path` as sox decodes them, on the file's own scale;
    floats as sox's 32-bit integers see them, clipped at full scale."""
    raw = subprocess.run(["sox", "-V1", path, "-t", "raw", "-e", "signed", "-b", "32", "-L", "-"],
                         capture_output=True, check=True).stdout
    left_justified = np.frombuffer(raw, "<i4").astype(np.int64)
    if subtype in ("FLOAT", "DOUBLE"):
        return left_justified / 2.0**31
    return left_justified >> (32 - 8 * WIDTHS[subtype] if subtype not in ("ULAW", "ALAW") else 16)


def rifx_samples(path, subtype, channels):
    """The samples of a RIFX file's data chunk, on the file's own scale, read
    here: libsndfile does not read the extensible format sox writes."""
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while data[at:at + 4] != b"data":
        at += 8 + int.from_bytes(data[at + 4:at + 8], "big")
        at += at & 1
    body = data[at + 8:at + 8 + int.from_bytes(data[at + 4:at + 8], "big")]
    if subtype == "PCM_24":
        wide = np.frombuffer(body, "u1").reshape(-1, 3).astype(np.int32)
        samples = ((wide[:, 0] << 24 | wide[:, 1] << 16 | wide[:, 2] << 8).astype(np.int32) >> 8)
    elif subtype in ("ULAW", "ALAW"):
        decode = ulaw2lin if subtype == "ULAW" else alaw2lin
        samples = decode(np.frombuffer(body, "u1").astype(np.int64)).astype(np.int16)
    else:
        dtype = {"PCM_U8": "u1", "PCM_16": ">i2", "PCM_32": ">i4", "FLOAT": ">f4",
                 "DOUBLE": ">f8"}[subtype]
        samples = np.frombuffer(body, dtype)
        if subtype == "PCM_U8":
            samples = samples.astype(np.int16) - 128
    return samples.reshape(-1, channels)


def rifx(work):
    """Big-endian RIFX files, as libsndfile writes them (a plain format
    chunk) and as sox -B does (the extensible format past 16 bits and two
    channels), filter as the same samples in RIFF do, into a RIFX out.wav of
    the input's encoding that libsndfile and sox read back as the model's
    samples; a RIFX file of ADPCM is refused, with the command that converts
    it."""
    for subtype in ENCODINGS:
        for channels in (1, 2, 6):
            signal = test_signal(channels, subtype)
            soundfile.write(os.path.join(work, "le.wav"), signal, RATE, subtype=subtype)
            soundfile.write(os.path.join(work, "sf.wav"), signal, RATE, subtype=subtype,
                            endian="BIG")
            subprocess.run(["sox", "-V1", "le.wav", "-B", "sox.wav"], cwd=work, check=True)
            # The reader here against libsndfile, on the file both read.
            ours = rifx_samples(os.path.join(work, "sf.wav"), subtype, channels)
            check(np.array_equal(ours, read_scaled(os.path.join(work, "sf.wav"), subtype),
                                 equal_nan=True), "the RIFX reader here is wrong: %s" % subtype)
            for writer in ("sf", "sox"):
                rifx_wav = os.path.join(work, writer + ".wav")
                with open(rifx_wav, "rb") as f:
                    check(f.read(4) == b"RIFX", "%s did not write RIFX" % writer)
                x = rifx_samples(rifx_wav, subtype, channels).astype(np.float32)
                program = "biquadwav" if channels != 2 else "tapwav"
                model, coefficients = FILTERS[program]
                name = "%s RIFX by %s, %s %d ch" % (program, writer, subtype, channels)
                done = run(program, coefficients, writer + ".wav", work)
                check(done.returncode == 3, name + ": status %d, %s" % (done.returncode,
                                                                       done.stderr))
                if done.returncode != 3:
                    continue
                out_wav = os.path.join(work, "out.wav")
                with open(out_wav, "rb") as f:
                    check(f.read(4) == b"RIFX", name + ": out.wav is not RIFX")
                expected = ENCODINGS[subtype][2](model(numbers(coefficients), x))
                info = soundfile.info(out_wav)
                check((info.endian, info.subtype, info.channels, info.samplerate) ==
                      ("BIG", subtype, channels, RATE), name + ": libsndfile sees %s" % info)
                got = read_scaled(out_wav, subtype)
                check(got.shape == expected.shape and np.array_equal(got, expected, equal_nan=True),
                      name + ": libsndfile reads other samples than the model's")
                by_sox = sox_samples(out_wav, subtype).reshape(expected.shape)
                if subtype in ("FLOAT", "DOUBLE"):
                    same = np.allclose(by_sox, np.clip(expected, -1, 1 - 2.0**-31), rtol=0,
                                       atol=2.0**-30)
                else:
                    same = np.array_equal(by_sox, expected)
                check(same, name + ": sox reads other samples than the model's")
                check(sox_reads(out_wav) == sox_reads(os.path.join(work, "le.wav")),
                      name + ": sox sees another format")
                lines = "bytes_per_sample is %d.\nmono1_stereo2 is %d.\n" % (WIDTHS[subtype],
                                                                              channels)
                check(lines.encode() in done.stdout, name + ": stream lines")
                # The same header in RIFF: the same stream lines.
                riff = run(program, coefficients, "le.wav", work)
                check(riff.stdout == done.stdout, name + ": stream lines differ from RIFF's")
    # A pipe, and a truncated file, as RIFF ones go.
    soundfile.write(os.path.join(work, "sf.wav"), test_signal(2, "PCM_24"), RATE,
                    subtype="PCM_24", endian="BIG")
    with open(os.path.join(work, "sf.wav"), "rb") as f:
        whole = f.read()
    with open(os.path.join(work, "cut.wav"), "wb") as f:
        f.write(whole[:-3001])
    x = read_scaled(os.path.join(work, "sf.wav"), "PCM_24").astype(np.float32)
    frames = (len(whole) - 3001 - 44) // 6
    expected = ENCODINGS["PCM_24"][2](fir(numbers(FILTERS["tapwav"][1]), x[:frames]))
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    for how, command in (("piped", "cat sf.wav | %s %s /dev/stdin"),
                         ("truncated", "%s %s cut.wav")):
        done = subprocess.run(["bash", "-c", command % (os.path.join(build, "tapwav"),
                                                       FILTERS["tapwav"][1])],
                              cwd=work, env=env, capture_output=True)
        got = read_scaled(os.path.join(work, "out.wav"), "PCM_24")
        want = expected if how == "truncated" else ENCODINGS["PCM_24"][2](
            fir(numbers(FILTERS["tapwav"][1]), x))
        check(done.returncode == 3 and np.array_equal(got, want),
              "RIFX %s: status %d, %s" % (how, done.returncode, done.stderr))
        check((b"but the file ends after" in done.stderr) == (how == "truncated"),
              "RIFX %s: %s" % (how, done.stderr))
    # --keep-metadata: the chunks kept, before and after the data, with
    # their sizes big-endian as the rest of the file.
    def be_chunk(tag, body):
        return tag + len(body).to_bytes(4, "big") + body + b"\0" * (len(body) & 1)

    info = b"INFO" + be_chunk(b"INAM", b"a RIFX title\0")
    samples = np.arange(-3000, 3000, 7, dtype=">i2").tobytes()
    body = (b"WAVE" + be_chunk(b"fmt ", (1).to_bytes(2, "big") + (1).to_bytes(2, "big") +
                                (8000).to_bytes(4, "big") + (16000).to_bytes(4, "big") +
                                (2).to_bytes(2, "big") + (16).to_bytes(2, "big")) +
            be_chunk(b"LIST", info) + be_chunk(b"data", samples) + be_chunk(b"zzzz", b"odd"))
    with open(os.path.join(work, "tagged.wav"), "wb") as f:
        f.write(b"RIFX" + len(body).to_bytes(4, "big") + body)
    done = subprocess.run([os.path.join(build, "tapwav"), "--keep-metadata",
                           FILTERS["tapwav"][1], "tagged.wav"], cwd=work, capture_output=True,
                          env=env)
    with open(os.path.join(work, "out.wav"), "rb") as f:
        out = f.read()
    x = np.frombuffer(samples, ">i2").astype(np.float32).reshape(-1, 1)
    want = ENCODINGS["PCM_16"][2](fir(numbers(FILTERS["tapwav"][1]), x))
    check(done.returncode == 3 and out[36:44 + len(info)] == be_chunk(b"LIST", info) and
          out.endswith(be_chunk(b"zzzz", b"odd")),
          "RIFX --keep-metadata: status %d, %s" % (done.returncode, done.stderr))
    try:
        with soundfile.SoundFile(os.path.join(work, "out.wav")) as tagged:
            title, got = tagged.title, tagged.read(dtype="int16", always_2d=True)
    except RuntimeError as e:  # soundfile's errors derive from it
        title, got = str(e), None
    check(title == "a RIFX title" and got is not None and np.array_equal(got, want),
          "RIFX --keep-metadata: libsndfile reads the title %r, %s samples" % (
              title, "the model's" if got is not None and np.array_equal(got, want) else "other"))
    # ADPCM and GSM in RIFX are refused, with a conversion that gives the
    # samples to filter.
    for options in (["-e", "ima-adpcm"], ["-e", "ms-adpcm"], ["-e", "gsm-full-rate", "-r", "8000"]):
        remove(work, "pcm.wav", "out.wav")
        subprocess.run(["sox", "-V1", "le.wav", "-c", "1", "-B"] + options + ["sox.wav"],
                       cwd=work, check=True)
        refused = run("biquadwav", FILTERS["biquadwav"][1], "sox.wav", work)
        message = refused.stderr.decode()
        command = message[message.rfind("(") + 1:message.rfind(")")]
        check(refused.returncode == 1 and "big-endian RIFX" in message and
              command.startswith("sox ") and not os.path.exists(os.path.join(work, "out.wav")),
              "RIFX %s: status %d: %s" % (options[1], refused.returncode, message))
        subprocess.run(["bash", "-c", command], cwd=work, check=True)
        done = run("biquadwav", FILTERS["biquadwav"][1], "pcm.wav", work)
        check(done.returncode == 3, "RIFX %s converted: status %d" % (options[1],
                                                                       done.returncode))


def g711_identity(work):
    """An identity filter gives every G.711 code back (u-law's -0 as +0)."""
    for subtype, code in (("ULAW", 7), ("ALAW", 6)):
        codes = bytes(range(256)) * 20
        data = (b"RIFF" + (50 + len(codes)).to_bytes(4, "little") + b"WAVEfmt " +
                (18).to_bytes(4, "little") + code.to_bytes(2, "little") + (1).to_bytes(2, "little") +
                (8000).to_bytes(4, "little") + (8000).to_bytes(4, "little") +
                (1).to_bytes(2, "little") + (8).to_bytes(2, "little") + bytes(2) + b"fact" +
                (4).to_bytes(4, "little") + len(codes).to_bytes(4, "little") + b"data" +
                len(codes).to_bytes(4, "little") + codes)
        with open(os.path.join(work, "g711.wav"), "wb") as f:
            f.write(data)
        with open(os.path.join(work, "one.txt"), "w") as f:
            f.write("1\n")
        for program in ("biquadwav", "tapwav"):
            done = run(program, "one.txt", "g711.wav", work)
            with open(os.path.join(work, "out.wav"), "rb") as f:
                out = f.read()
            want = codes.replace(b"\x7f", b"\xff") if subtype == "ULAW" else codes
            check(done.returncode == 3 and out == data[:-len(codes)] + want,
                  "%s %s: identity filter changes codes" % (program, subtype))


def pipes(work):
    """A WAV from a pipe or FIFO filters as the same file does, and quietly."""
    coefficients = FILTERS["biquadwav"][1]
    soundfile.write(os.path.join(work, "file.wav"), test_signal(2, "PCM_16")[:5000], RATE,
                    subtype="PCM_16")
    reference = run("biquadwav", coefficients, "file.wav", work)
    with open(os.path.join(work, "out.wav"), "rb") as f:
        want = f.read()
    with open(os.path.join(work, "file.wav"), "rb") as f:
        whole = f.read()
    # The same samples behind a LIST chunk and an ffmpeg-like placeholder size.
    data_at = whole.index(b"data")
    placeholder = (whole[:data_at] + b"LIST" + (5001).to_bytes(4, "little") + bytes(5002) +
                   b"data" + (0xFFFFFFFF).to_bytes(4, "little") + whole[data_at + 8:])
    with open(os.path.join(work, "placeholder.wav"), "wb") as f:
        f.write(placeholder)

    cases = {
        "sox to a pipe": "sox file.wav -t wav - | %s c.txt /dev/stdin",
        "process substitution": "%s c.txt <(cat file.wav)",
        "coefficients by process substitution": "%s <(cat c.txt) file.wav",
        "placeholder size and a chunk to skip": "cat placeholder.wav | %s c.txt /dev/stdin",
    }
    with open(coefficients) as f, open(os.path.join(work, "c.txt"), "w") as c:
        c.write(f.read())
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    for name, command in cases.items():
        remove(work, "out.wav")
        done = subprocess.run(["bash", "-c", command % os.path.join(build, "biquadwav")],
                              cwd=work, env=env, capture_output=True)
        got = output_of(work)
        if name.startswith("placeholder"):
            got = without_reserve(got)
        check(done.returncode == 3 and got == want,
              "%s: status %d, out.wav %s" % (name, done.returncode,
                                              "same" if got == want else "differs"))
        check(b"warning" not in done.stderr, name + ": " + done.stderr.decode())
        check(done.stdout == reference.stdout or name != "process substitution",
              name + ": stdout " + done.stdout.decode())

    # A named FIFO: the program waits for its writer.
    fifo = os.path.join(work, "fifo.wav")
    os.mkfifo(fifo)
    remove(work, "out.wav")

    def write_later():
        time.sleep(0.5)
        with open(fifo, "wb") as f:
            f.write(whole)

    writer = threading.Thread(target=write_later)
    writer.start()
    done = run("biquadwav", "c.txt", "fifo.wav", work)
    writer.join()
    with open(os.path.join(work, "out.wav"), "rb") as f:
        check(done.returncode == 3 and f.read() == want, "named FIFO: status %d" % done.returncode)


# The other formats a file named .wav may be, made by these commands from a
# WAV file, and whether the conversion named in the refusal gives back its
# very samples.
OTHER_FORMATS = [
    ("FLAC", ["sox", "file.wav", "-t", "flac", "in.wav"], True),
    ("AIFF", ["sox", "file.wav", "-t", "aiff", "in.wav"], True),
    ("CAF", ["sox", "file.wav", "-t", "caf", "in.wav"], True),
    ("Ogg Vorbis", ["sox", "file.wav", "-t", "ogg", "in.wav"], False),
    ("MP3", ["ffmpeg", "-loglevel", "error", "-i", "file.wav", "-f", "mp3", "in.wav"], False),
    ("raw samples", ["sox", "file.wav", "-t", "raw", "in.wav"], True),
]


def other_formats(work):
    """Another format named .wav is refused with the command that converts
    it, and the converted file filters."""
    soundfile.write(os.path.join(work, "file.wav"), test_signal(2, "PCM_16")[:5000], RATE,
                    subtype="PCM_16")
    run("biquadwav", FILTERS["biquadwav"][1], "file.wav", work)
    with open(os.path.join(work, "out.wav"), "rb") as f:
        want = f.read()
    for name, make, lossless in OTHER_FORMATS:
        remove(work, "in.wav", "pcm.wav", "out.wav")
        subprocess.run(make, cwd=work, check=True, capture_output=True)
        refused = run("biquadwav", FILTERS["biquadwav"][1], "in.wav", work)
        message = refused.stderr.decode()
        # The command ends the message, in parentheses, behind a note ending
        # in a colon when there is one.
        command = message[message.rfind("(") + 1:message.rfind(")")].split(": ")[-1]
        check(refused.returncode == 1 and command.split()[0] in ("sox", "ffmpeg"),
              "%s: status %d: %s" % (name, refused.returncode, message))
        converted = subprocess.run(["bash", "-c", command], cwd=work, capture_output=True)
        check(converted.returncode == 0, "%s: %s: %s" % (name, command, converted.stderr))
        done = run("biquadwav", FILTERS["biquadwav"][1], "pcm.wav", work)
        got = output_of(work)
        check(done.returncode == 3 and (got == want or not lossless),
              "%s converted by %s: status %d, out.wav %s" % (
                  name, command, done.returncode, "as from the WAV" if got == want else "differs"))


# Compressed encodings sox writes, with the sox options that write them.
# libsndfile decodes no ADPCM of more than two channels.
COMPRESSED = [
    ("IMA ADPCM", channels, ["-e", "ima-adpcm"]) for channels in (1, 2, 3, 6, 8)
] + [
    ("Microsoft ADPCM", channels, ["-e", "ms-adpcm"]) for channels in (1, 2, 5, 6, 8)
] + [
    ("GSM 6.10", 1, ["-e", "gsm-full-rate", "-r", "8000"]),
]


def decoded_by_sox(path, channels):
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-"],
                         capture_output=True).stdout
    return np.frombuffer(raw, "<i2").reshape(-1, channels)


def size_lines(frames, channels):
    return b"totalbytes is %d.\nwavesize is %d.\nbytes_per_sample is 2.\nmono1_stereo2 is %d.\n" % (
        2 * channels * frames, frames, channels)


def compressed(work):
    """ADPCM and GSM files filter as the 16-bit samples sox and libsndfile
    decode them to, into 16-bit PCM of as many channels (more than two in the
    extensible format); a truncated one as far as it goes, with a warning; a
    piped one alike."""
    for name, channels, options in COMPRESSED:
        what = "%s, %d ch" % (name, channels)
        remove(work, "in.wav", "cut.wav")
        # Each channel a signal of its own, so that channels cannot swap unseen.
        soundfile.write(os.path.join(work, "file.wav"), test_signal(channels, "PCM_16"), RATE,
                        subtype="PCM_16")
        subprocess.run(["sox", "file.wav"] + options + ["in.wav"], cwd=work, check=True)
        path = os.path.join(work, "in.wav")
        x = decoded_by_sox(path, channels)
        if channels <= 2:
            libsndfile = soundfile.read(path, dtype="int16", always_2d=True)[0]
            check(np.array_equal(x, libsndfile),
                  what + ": sox and libsndfile decode it differently")
        with open(path, "rb") as f:
            whole = f.read()
        with open(os.path.join(work, "cut.wav"), "wb") as f:
            f.write(whole[:-301])  # into the last block
        cut = decoded_by_sox(os.path.join(work, "cut.wav"), channels)
        for program, (model, coefficients) in FILTERS.items():
            for wav, samples, warned in (("in.wav", x, False), ("cut.wav", cut, True)):
                case = "%s %s %s" % (program, what, wav)
                done = run(program, coefficients, wav, work)
                check(done.returncode == 3, case + ": status %d %s" % (done.returncode, done.stderr))
                # As the header declares it, the file cut or not.
                check(size_lines(len(x), channels) in done.stdout, case + ": size lines")
                warning = b"but the file ends after %d;" % (len(whole) - 301 - whole.index(b"data") - 8)
                check((warning in done.stderr) == warned, case + ": " + done.stderr.decode())
                out_wav = os.path.join(work, "out.wav")
                info = soundfile.info(out_wav)
                check((info.subtype, info.channels) == ("PCM_16", channels), case + ": %s" % info)
                expected = wrapped(truncated(model(numbers(coefficients),
                                                   samples.astype(np.float32))), 16)
                got = soundfile.read(out_wav, dtype="int16", always_2d=True)[0]
                check(np.array_equal(got, expected), case + ": other samples than the model's")
                check(np.array_equal(decoded_by_sox(out_wav, channels), expected),
                      case + ": sox reads other samples than the model's")
                want_mask = bytes(4) if channels > 2 else None
                check(channel_mask(out_wav) == want_mask,
                      case + ": channel mask %r" % channel_mask(out_wav))
        piped = subprocess.run(["bash", "-c", "cat cut.wav | %s %s /dev/stdin" % (
            os.path.join(build, "tapwav"), FILTERS["tapwav"][1])], cwd=work, capture_output=True,
            env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
        got = soundfile.read(os.path.join(work, "out.wav"), dtype="int16", always_2d=True)[0]
        expected = wrapped(truncated(fir(numbers(FILTERS["tapwav"][1]), cut.astype(np.float32))), 16)
        check(piped.returncode == 3 and np.array_equal(got, expected), what + ": through a pipe")


def compressed_corners(work):
    """Compressed files no encoder writes, filtered through the identity as
    sox decodes them: a Microsoft ADPCM predictor index just past the table,
    and an IMA ADPCM stream whose sizes are placeholders."""
    soundfile.write(os.path.join(work, "file.wav"), test_signal(1, "PCM_16")[:3000], RATE,
                    subtype="PCM_16")
    with open(os.path.join(work, "one.txt"), "w") as f:
        f.write("1\n")
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    for name, options in [("Microsoft ADPCM", ["-e", "ms-adpcm"]),
                          ("IMA ADPCM", ["-e", "ima-adpcm"])]:
        remove(work, "coded.wav", "in.wav", "out.wav")
        subprocess.run(["sox", "file.wav"] + options + ["coded.wav"], cwd=work, check=True)
        with open(os.path.join(work, "coded.wav"), "rb") as f:
            data = bytearray(f.read())
        data_at = data.index(b"data")
        if name == "Microsoft ADPCM":
            case = "%s, the first block's predictor 7 of 7 pairs" % name
            data[data_at + 8] = 7  # sox takes the first pair instead
            command = "%s one.txt in.wav"
        else:
            case = "%s, data size 0 and RIFF size 0xFFFFFFFF, through a pipe" % name
            data[4:8] = (0xFFFFFFFF).to_bytes(4, "little")
            data[data_at + 4:data_at + 8] = bytes(4)
            command = "cat in.wav | %s one.txt /dev/stdin"
        with open(os.path.join(work, "in.wav"), "wb") as f:
            f.write(data)
        # sox decodes no samples behind the placeholder: the stream holds the file's.
        want = decoded_by_sox(os.path.join(work, "coded.wav" if name == "IMA ADPCM" else "in.wav"),
                              1)
        done = subprocess.run(["bash", "-c", command % os.path.join(build, "biquadwav")], cwd=work,
                              env=env, capture_output=True)
        check(done.returncode == 3, case + ": status %d %s" % (done.returncode, done.stderr))
        got = soundfile.read(os.path.join(work, "out.wav"), dtype="int16", always_2d=True)[0]
        check(len(want) > 2000 and np.array_equal(got, want),
              case + ": %d frames against sox's %d%s" % (
                  len(got), len(want), ", other samples" if len(got) == len(want) else ""))


with tempfile.TemporaryDirectory() as work:
    compressed(work)
    compressed_corners(work)
    encodings_table(work)
    rifx(work)
    g711_identity(work)
    pipes(work)
    other_formats(work)

print("formats:", tally.summary())
sys.exit(1 if tally.failures else 0)
