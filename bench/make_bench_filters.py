#!/usr/bin/env python3
"""Writes the benchmark's filters into DIR (plain Python):

  taps400.txt      400-tap windowed-sinc low-pass, for tapwav and sox fir
  biquad8.txt      16th-order Butterworth low-pass at 5 kHz as 8 sections
  sox_biquad8.txt  the same sections as sox arguments, one effect per line:
                   biquad a0 a1 a2 1 b1 b2
"""
import math
import os
import sys

out = sys.argv[1]
rate = 44100.0


def sinc_lowpass(taps, cutoff):
    fc, middle = cutoff / rate, (taps - 1) / 2
    h = []
    for n in range(taps):
        x = n - middle
        s = 2 * fc if x == 0 else math.sin(2 * math.pi * fc * x) / (math.pi * x)
        h.append(s * (0.54 - 0.46 * math.cos(2 * math.pi * n / (taps - 1))))
    return h


def butterworth(order, cutoff):
    k = math.tan(math.pi * cutoff / rate)
    sections = []
    for p in range(order // 2):
        q = 1.0 / (2.0 * math.sin(math.pi * (2 * p + 1) / (2 * order)))
        norm = 1.0 / (1.0 + k / q + k * k)
        a0 = k * k * norm
        sections.append((a0, 2 * a0, a0, 2 * (k * k - 1) * norm, (1 - k / q + k * k) * norm))
    return sections


def write(name, lines):
    with open(os.path.join(out, name), "w") as f:
        f.write("".join(line + "\n" for line in lines))


write("taps400.txt", ["%.9g" % v for v in sinc_lowpass(400, 3000.0)])
sections = butterworth(16, 5000.0)
write("biquad8.txt", ["%.9g" % c for s in sections for c in s])
write("sox_biquad8.txt",
      ["biquad %.9g %.9g %.9g 1 %.9g %.9g" % s for s in sections])
