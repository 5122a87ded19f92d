#!/usr/bin/env python3
"""Packs PNG images into one Windows .ico, each stored as PNG (read by Windows Vista and newer,
by NSIS and by windres), for a build machine without icoutils' icotool.

Usage: make_icon.py OUT.ico IMAGE.png...
"""
import struct
import sys

if len(sys.argv) < 3:
    sys.exit(__doc__)
images = []
for name in sys.argv[2:]:
    with open(name, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{name} is not a PNG")
    width, height = struct.unpack(">II", data[16:24])
    if width > 256 or height > 256:
        sys.exit(f"{name} is {width}x{height}; an icon is at most 256x256")
    images.append((width, height, data))
images.sort()
offset = 6 + 16 * len(images)
directory = struct.pack("<HHH", 0, 1, len(images))
for width, height, data in images:
    # 256 is written as 0; one plane, 32 bits per pixel.
    directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(sys.argv[1], "wb") as f:
    f.write(directory + b"".join(data for _, _, data in images))
