#!/usr/bin/env python3
"""Draws the window icon, 32 x 32 and 16 x 16 in 16 colours, into assets/icons/.

On black: a white arm from the lower right up to a white tip dot, and the grey trail the tip
left behind, curving down to the left. Run it again after changing the drawing; the PNG files it
writes are committed.
"""
import pathlib
import struct
import zlib

# A 16-colour palette; the drawing uses the first five entries.
PALETTE = [(0, 0, 0), (255, 255, 255), (224, 224, 224), (128, 128, 128), (64, 64, 64)]
PALETTE += [(0, 0, 0)] * (16 - len(PALETTE))
BLACK, WHITE, LIGHT, GREY, DARK = range(5)

# Drawn on a 32-pixel grid; the small icon halves every coordinate.
ARM = ((27, 28), (13, 7))
TRAIL = [((13, 7), (7, 10), LIGHT), ((7, 10), (4, 16), GREY), ((4, 16), (4, 23), DARK)]


def line(pixels, size, start, end, colour, width):
    (x0, y0), (x1, y1) = start, end
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        for dx in range(width):
            for dy in range(width):
                if 0 <= x + dx < size and 0 <= y + dy < size:
                    pixels[y + dy][x + dx] = colour


def draw(size):
    scale = size / 32
    at = lambda p: (int(p[0] * scale), int(p[1] * scale))
    width = 2 if size >= 32 else 1
    pixels = [[BLACK] * size for _ in range(size)]
    for start, end, colour in reversed(TRAIL):
        line(pixels, size, at(start), at(end), colour, width)
    line(pixels, size, at(ARM[0]), at(ARM[1]), WHITE, width)
    tip = at(ARM[1])
    dot = 3 if size >= 32 else 2
    for dx in range(-1, dot - 1):
        for dy in range(-1, dot - 1):
            pixels[tip[1] + dy][tip[0] + dx] = WHITE
    return pixels


def png(pixels):
    size = len(pixels)
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                + struct.pack(">I", zlib.crc32(kind + data)))
    # 4 bits per pixel, palette colours.
    raw = b""
    for row in pixels:
        raw += b"\0" + bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0))
            + chunk(b"PLTE", bytes(c for rgb in PALETTE for c in rgb))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "assets" / "icons"
    for size in (32, 16):
        (out / f"rotavex-{size}.png").write_bytes(png(draw(size)))


if __name__ == "__main__":
    main()
