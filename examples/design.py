#!/usr/bin/env python3
"""Designs the bundled example filters (pure Python, no packages needed).

  lowpass_biquad.txt: 4th-order Butterworth low-pass, 2 kHz at 44.1 kHz,
                      as two biquad sections (a0 a1 a2 b1 b2 each).
  lowpass_fir.txt:    255-tap windowed-sinc low-pass (Blackman), 2 kHz at
                      44.1 kHz, newest input's tap first.
"""
import math
import os

RATE = 44100.0
CUTOFF = 2000.0
HERE = os.path.dirname(os.path.abspath(__file__))


def butterworth_sections(order, cutoff, rate):
    k = math.tan(math.pi * cutoff / rate)
    sections = []
    for pair in range(order // 2):
        q = 1.0 / (2.0 * math.sin(math.pi * (2 * pair + 1) / (2 * order)))
        norm = 1.0 / (1.0 + k / q + k * k)
        a0 = k * k * norm
        sections.append((a0, 2 * a0, a0, 2 * (k * k - 1) * norm, (1 - k / q + k * k) * norm))
    return sections


def windowed_sinc(taps, cutoff, rate):
    fc = cutoff / rate
    middle = (taps - 1) / 2
    h = []
    for n in range(taps):
        x = n - middle
        sinc = 2 * fc if x == 0 else math.sin(2 * math.pi * fc * x) / (math.pi * x)
        w = (0.42 - 0.5 * math.cos(2 * math.pi * n / (taps - 1))
             + 0.08 * math.cos(4 * math.pi * n / (taps - 1)))
        h.append(sinc * w)
    gain = sum(h)
    return [v / gain for v in h]


def write(path, values):
    with open(path, "w") as f:
        for v in values:
            f.write("%.9g\n" % v)


if __name__ == "__main__":
    write(os.path.join(HERE, "lowpass_biquad.txt"),
          [c for s in butterworth_sections(4, CUTOFF, RATE) for c in s])
    write(os.path.join(HERE, "lowpass_fir.txt"), windowed_sinc(255, CUTOFF, RATE))
