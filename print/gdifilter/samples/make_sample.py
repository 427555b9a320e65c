#!/usr/bin/env python3
"""Writes sample.pdf: one A4 page with text, a drawing and a gray image.

Needs mutool (mupdf-tools). The PDF is committed; run this only to change it.
"""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def gradient_png(path, w=96, h=64):
    raw = b"".join(b"\x00" + bytes(((x * 255 // w) ^ (y * 4)) & 255 for x in range(w))
                   for y in range(h))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


PAGE = """%%MediaBox 0 0 595 842
%%Font F1 Helvetica
%%Image Im1 grad.png
BT /F1 28 Tf 72 760 Td (QD7176 sample page) Tj ET
BT /F1 12 Tf 72 730 Td (Text, a drawing and an image, printed through gdifilter.) Tj ET
4 w 0 0 0 RG 72 450 200 200 re S
0.5 g 300 450 m 520 450 l 410 650 l f
q 300 0 0 200 72 180 cm /Im1 Do Q
"""


def main():
    with tempfile.TemporaryDirectory() as tmp:
        gradient_png(os.path.join(tmp, "grad.png"))
        with open(os.path.join(tmp, "page.txt"), "w") as f:
            f.write(PAGE)
        subprocess.run(["mutool", "create", "-o", os.path.join(HERE, "sample.pdf"), "page.txt"],
                       cwd=tmp, check=True)


if __name__ == "__main__":
    main()
