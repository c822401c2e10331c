#!/usr/bin/python3
"""png_image.py PICTURE.png [OUT.ppm]

Reads an 8-bit RGB PNG with nothing but zlib, as strictly as the programs
must write it: the signature, every chunk's CRC, IHDR first and IEND last,
no chunks besides IHDR, IDAT and IEND (so no time or text that would make
two runs differ), no interlacing, and every row's filter (the five of the
PNG standard) undone. With OUT.ppm, writes the pixels as a binary PPM, which
a C++ test reads without any image library; either way prints
"WIDTHxHEIGHT". Exit status 1, with the reason, for a file it refuses.
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Refused(Exception):
    pass


def chunks(data):
    if not data.startswith(SIGNATURE):
        raise Refused("no PNG signature")
    at = len(SIGNATURE)
    while at < len(data):
        if at + 12 > len(data):
            raise Refused("a chunk cut short at byte %d" % at)
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length or at + 12 + length > len(data):
            raise Refused("chunk %r runs past the end" % kind)
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise Refused("chunk %r has a wrong CRC" % kind)
        yield kind, body
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(raw, width, height, bpp=3):
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise Refused("%d bytes of image data, not %d" % (len(raw), height * (stride + 1)))
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 0:
                predicted = 0
            elif kind == 1:
                predicted = left
            elif kind == 2:
                predicted = up
            elif kind == 3:
                predicted = (left + up) // 2
            elif kind == 4:
                predicted = paeth(left, up, corner)
            else:
                raise Refused("row %d has filter type %d" % (y, kind))
            row[i] = (row[i] + predicted) & 0xFF
        rows.append(bytes(row))
        previous = row
    return b"".join(rows)


def read_png(path):
    """(width, height, RGB bytes, row by row) of the PNG at `path`."""
    with open(path, "rb") as f:
        data = f.read()
    found = list(chunks(data))
    kinds = [kind for kind, _ in found]
    if not kinds or kinds[0] != b"IHDR" or kinds[-1] != b"IEND":
        raise Refused("chunks %s: IHDR must come first, IEND last" % kinds)
    others = sorted({k.decode() for k in kinds} - {"IHDR", "IDAT", "IEND"})
    if others:
        raise Refused("chunks besides the image: %s" % ", ".join(others))
    width, height, depth, colour, compression, filtering, interlace = struct.unpack(
        ">IIBBBBB", found[0][1])
    if (depth, colour, compression, filtering, interlace) != (8, 2, 0, 0, 0):
        raise Refused("not 8-bit RGB without interlacing: %s" %
                      [depth, colour, compression, filtering, interlace])
    raw = zlib.decompress(b"".join(body for kind, body in found if kind == b"IDAT"))
    return width, height, unfilter(raw, width, height)


def main():
    try:
        width, height, pixels = read_png(sys.argv[1])
    except (Refused, zlib.error, OSError) as e:
        print("%s: %s" % (sys.argv[1], e), file=sys.stderr)
        return 1
    if len(sys.argv) > 2:
        with open(sys.argv[2], "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)
    print("%dx%d" % (width, height))
    return 0


if __name__ == "__main__":
    sys.exit(main())
