#!/usr/bin/env python3
"""Makes the picture at the left of the installer's first and last pages.

Usage: make_wizard_bmp.py ICON.png OUT.bmp

The picture is 164 x 314 pixels, the size the NSIS Modern UI shows there,
in the icon's light blue, with the icon (an 8-bit RGBA or RGB PNG, as
rsvg-convert writes it) centred across it near the top. It is written as
a 24-bit BMP, the format NSIS takes.
"""
import struct
import sys
import zlib

WIDTH, HEIGHT = 164, 314
BACKGROUND = (0xE3, 0xF1, 0xFC)
ICON_TOP = 56


def read_png(path):
    """Width, height and rows of (r, g, b, a) tuples of an 8-bit PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"make_wizard_bmp.py: {path}: not a PNG picture")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit(f"make_wizard_bmp.py: {path}: not an 8-bit, non-interlaced RGB(A) PNG")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                best = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + best) & 0xFF
        previous = line
        rows.append([tuple(line[x * channels:x * channels + 3]) +
                     ((line[x * channels + 3],) if channels == 4 else (255,))
                     for x in range(width)])
    return width, height, rows


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: make_wizard_bmp.py ICON.png OUT.bmp")
    width, height, icon = read_png(argv[1])
    if width > WIDTH or ICON_TOP + height > HEIGHT:
        sys.exit(f"make_wizard_bmp.py: {argv[1]}: {width}x{height} does not fit")
    canvas = [[BACKGROUND] * WIDTH for _ in range(HEIGHT)]
    left = (WIDTH - width) // 2
    for y in range(height):
        for x in range(width):
            r, g, b, a = icon[y][x]
            under = canvas[ICON_TOP + y][left + x]
            canvas[ICON_TOP + y][left + x] = tuple(
                (c * a + u * (255 - a) + 127) // 255 for c, u in zip((r, g, b), under))
    # BMP rows run bottom-up, blue first, each padded to 4 bytes.
    padding = b"\0" * ((4 - WIDTH * 3 % 4) % 4)
    pixels = b"".join(bytes(v for r, g, b in row for v in (b, g, r)) + padding
                      for row in reversed(canvas))
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(argv[2], "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    main(sys.argv)
