#!/usr/bin/env python3
"""Packs PNG pictures into one Windows icon file (.ico).

Usage: make_ico.py OUT.ico PICTURE.png...

Each picture is kept as PNG inside the icon, which Windows reads since
Vista; its size comes from the picture's own header and must be 1 to 256
pixels a side.
"""
import struct
import sys


def png_size(data, name):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"make_ico.py: {name}: not a PNG picture")
    width, height = struct.unpack(">II", data[16:24])
    if not (1 <= width <= 256 and 1 <= height <= 256):
        sys.exit(f"make_ico.py: {name}: {width}x{height} is larger than an icon may be")
    return width, height


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: make_ico.py OUT.ico PICTURE.png...")
    pictures = []
    for name in argv[2:]:
        with open(name, "rb") as f:
            data = f.read()
        pictures.append((png_size(data, name), data))
    header = struct.pack("<HHH", 0, 1, len(pictures))
    offset = len(header) + 16 * len(pictures)
    entries, bodies = b"", b""
    for (width, height), data in pictures:
        # 256 is written as 0; 32 bits a pixel, one plane.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data),
                               offset + len(bodies))
        bodies += data
    with open(argv[1], "wb") as f:
        f.write(header + entries + bodies)


if __name__ == "__main__":
    main(sys.argv)
