#!/usr/bin/env python3
"""Writes the benchmark's filters into DIR (plain Python):

  taps400.txt      400-tap windowed-sinc (Blackman) low-pass at 3 kHz, for
                   tapwav and sox fir
  taps64.txt       the same design in 64 taps, for the batch of short files
  taps400_ir.wav   the same taps as a stereo 32-bit float WAV, one frame per
                   tap and the same tap on both channels, for ffmpeg's afir
  biquad8.txt      16th-order Butterworth low-pass at 5 kHz as 8 sections
  sox_biquad8.txt  the same sections as sox effects, one per line:
                   biquad a0 a1 a2 1 b1 b2
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
from design import RATE, butterworth_sections, windowed_sinc, write  # noqa: E402

out = sys.argv[1]


def write_stereo_float_wav(path, samples, rate):
    """A 32-bit float WAV file holding `samples` on both channels."""
    data = b"".join(struct.pack("<ff", v, v) for v in samples)
    fmt = struct.pack("<HHIIHH", 3, 2, int(rate), int(rate) * 8, 8, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


write(os.path.join(out, "taps400.txt"), windowed_sinc(400, 3000.0, RATE))
write(os.path.join(out, "taps64.txt"), windowed_sinc(64, 3000.0, RATE))
# The taps as tapwav reads them: the text's numbers rounded to single precision.
with open(os.path.join(out, "taps400.txt")) as f:
    write_stereo_float_wav(os.path.join(out, "taps400_ir.wav"), [float(line) for line in f], RATE)
sections = butterworth_sections(16, 5000.0, RATE)
write(os.path.join(out, "biquad8.txt"), [c for s in sections for c in s])
with open(os.path.join(out, "sox_biquad8.txt"), "w") as f:
    f.writelines("biquad %.9g %.9g %.9g 1 %.9g %.9g\n" % s for s in sections)
