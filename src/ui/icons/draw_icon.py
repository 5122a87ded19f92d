# Draws the window icon, src/ui/icons/zarvo-updater-SIZE.png: a handheld with a download arrow
# on the maker's brown, each size drawn anew (4x4 samples a pixel). Run from the repository:
#   python3 src/ui/icons/draw_icon.py src/ui/icons
import struct, zlib, sys

BG = (0x45, 0x3C, 0x31)
FG = (0xF0, 0xDF, 0xC8)

def rrect(px, py, x0, y0, x1, y1, r):
    if px < x0 or px > x1 or py < y0 or py > y1:
        return False
    cx = min(max(px, x0 + r), x1 - r)
    cy = min(max(py, y0 + r), y1 - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r

def tri(px, py, a, b, c):
    def s(p1, p2, p3):
        return (p1[0] - p3[0]) * (p2[1] - p3[1]) - (p2[0] - p3[0]) * (p1[1] - p3[1])
    p = (px, py)
    d1, d2, d3 = s(p, a, b), s(p, b, c), s(p, c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)

def sample(x, y):  # coordinates on a 256 grid; returns (rgb, alpha)
    if not rrect(x, y, 4, 4, 252, 252, 56):
        return None
    outer = rrect(x, y, 76, 30, 180, 226, 22)
    inner = rrect(x, y, 90, 44, 166, 212, 10)
    fg = (outer and not inner)
    fg = fg or rrect(x, y, 118, 66, 138, 132, 3)
    fg = fg or tri(x, y, (94, 124), (162, 124), (128, 164))
    fg = fg or rrect(x, y, 102, 178, 154, 190, 6)
    return FG if fg else BG

def render(size, ss=4):
    rows = []
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            r = g = b = a = 0
            for sj in range(ss):
                for si in range(ss):
                    x = (i + (si + 0.5) / ss) * 256 / size
                    y = (j + (sj + 0.5) / ss) * 256 / size
                    c = sample(x, y)
                    if c:
                        r += c[0]; g += c[1]; b += c[2]; a += 1
            n = ss * ss
            if a:
                row += bytes([r // a, g // a, b // a, 255 * a // n])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))
    raw = b"".join(rows)
    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

for size in (16, 32, 48, 64, 128, 256):
    open(f"{sys.argv[1]}/zarvo-updater-{size}.png", "wb").write(render(size))
