#!/usr/bin/env python3
"""Writes text/cp936_table.inc: code page 936 as glibc's iconv has it.

The table is made once on Linux and kept in the tree, so that every build
(Windows too) converts exactly as glibc does without iconv. The text layer's
test compares the table with iconv again on every Linux run.

It holds, from iconv's CP936 to UTF-16:
  the characters of the single bytes 0x80 to 0xFF (0 where none),
  the characters of the double bytes, one row of 191 trail bytes (0x40 to
  0xFE) for each lead byte 0x81 to 0xFE (0 where none),
Encoding is the table read backwards: the script stops when iconv encodes
a code point otherwise (a character with two codes, or one that encodes but
never decodes), which glibc's CP936 does not do.
"""

import ctypes
import ctypes.util
import os
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t)]


def converter(to, frm):
    cd = libc.iconv_open(to.encode(), frm.encode())
    if cd in (None, ctypes.c_void_p(-1).value):
        sys.exit("make_table.py: iconv has no " + frm + " to " + to)

    def convert(data):
        libc.iconv(cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        outbuf = ctypes.create_string_buffer(16)
        src = ctypes.c_char_p(ctypes.addressof(inbuf))
        dst = ctypes.c_char_p(ctypes.addressof(outbuf))
        src_left = ctypes.c_size_t(len(data))
        dst_left = ctypes.c_size_t(16)
        rc = libc.iconv(cd, ctypes.byref(src), ctypes.byref(src_left), ctypes.byref(dst),
                        ctypes.byref(dst_left))
        if rc == ctypes.c_size_t(-1).value or src_left.value != 0:
            return None
        return outbuf.raw[:16 - dst_left.value]
    return convert


def main():
    decode = converter("UTF-16LE", "CP936")
    encode = converter("CP936", "UTF-16LE")

    def unit(out):
        if out is None or len(out) != 2:
            return 0
        return out[0] | out[1] << 8

    single = [unit(decode(bytes([b]))) for b in range(0x80, 0x100)]
    rows = []
    back = {}
    for lead in range(0x81, 0xFF):
        row = []
        for trail in range(0x40, 0xFF):
            u = unit(decode(bytes([lead, trail])))
            row.append(u)
            if u and u not in back:
                back[u] = bytes([lead, trail])
        rows.append(row)
    for b, u in zip(range(0x80, 0x100), single):
        if u and u not in back:
            back[u] = bytes([b])

    for cp in range(0x80, 0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        got = encode(bytes([cp & 0xFF, cp >> 8])) or b""
        if got != back.get(cp, b""):
            sys.exit("make_table.py: U+%04X encodes to %r, not to the bytes that decode to it"
                     % (cp, got))

    out = ["// Code page 936 as glibc's iconv has it; made by tools/cp936/make_table.py.",
           "// Do not edit: run the script again.", "",
           "// The characters of the single bytes 0x80 to 0xFF; 0 where none.",
           "static const std::uint16_t kCp936Single[128] = {"]
    for i in range(0, 128, 12):
        out.append("    " + " ".join("0x%04X," % u for u in single[i:i + 12]))
    out += ["};", "",
            "// The characters of the double bytes: a row of trail bytes 0x40 to 0xFE",
            "// for each lead byte 0x81 to 0xFE; 0 where none.",
            "static const std::uint16_t kCp936Double[126][191] = {"]
    for lead, row in zip(range(0x81, 0xFF), rows):
        out.append("    {  // 0x%02X" % lead)
        for i in range(0, 191, 12):
            out.append("        " + " ".join("0x%04X," % u for u in row[i:i + 12]))
        out.append("    },")
    out += ["};", ""]

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "text",
                        "cp936_table.inc")
    with open(path, "w") as f:
        f.write("\n".join(out))
    print("wrote %s: %d single, %d double" %
          (os.path.normpath(path), sum(1 for u in single if u),
           sum(1 for r in rows for u in r if u)))


if __name__ == "__main__":
    main()
