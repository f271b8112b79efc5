#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the icon into assets/icons/: the window's 32 x 32 and 16 x 16 in 16 colours, and for
desktops a scalable SVG and smooth 48, 64, 128 and 256 pixel PNGs.

On black: a white arm from the lower right up to a white tip dot, and the grey trail the tip
left behind, curving down to the left. Run it again after changing the drawing; the files it
writes are committed.
"""
import math
import pathlib

import pngfile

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
    # 4 bits per pixel, palette colours.
    rows = [bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2)) for row in pixels]
    return pngfile.encode(size, size, rows, pngfile.PALETTE, bit_depth=4, palette=PALETTE)


# The desktop icon on a 256-unit canvas: a black rounded square, the trail as a curve of three
# fading segments, the arm and the tip dot. The SVG and the smooth PNGs share these numbers.
DESKTOP_SIZES = (48, 64, 128, 256)
CORNER = 40
PIVOT, TIP = (206, 212), (104, 60)
TRAIL_CURVE = [(104, 60), (62, 84), (38, 130), (40, 196)]  # cubic Bezier from the tip
TRAIL_SHADES = [(224, 224, 224), (128, 128, 128), (64, 64, 64)]
ARM_WIDTH, TRAIL_WIDTH, DOT_RADIUS = 14, 16, 20


def bezier(t):
    p0, p1, p2, p3 = TRAIL_CURVE
    u = 1 - t
    return tuple(u**3 * a + 3 * u * u * t * b + 3 * u * t * t * c + t**3 * d
                 for a, b, c, d in zip(p0, p1, p2, p3))


def trail_points(part, steps=16):
    """Points of the trail's part 0, 1 or 2 (newest first)."""
    return [bezier((part + i / steps) / 3) for i in range(steps + 1)]


def svg():
    parts = []
    for part, shade in enumerate(TRAIL_SHADES):
        points = " ".join(f"{x:.1f},{y:.1f}" for x, y in trail_points(part))
        parts.append(f'  <polyline points="{points}" fill="none" stroke="rgb{shade}" '
                     f'stroke-width="{TRAIL_WIDTH}" stroke-linecap="round"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            'viewBox="0 0 256 256">\n'
            f'  <rect width="256" height="256" rx="{CORNER}" fill="#000"/>\n'
            + "\n".join(reversed(parts)) + "\n"
            f'  <line x1="{PIVOT[0]}" y1="{PIVOT[1]}" x2="{TIP[0]}" y2="{TIP[1]}" stroke="#fff" '
            f'stroke-width="{ARM_WIDTH}" stroke-linecap="round"/>\n'
            f'  <circle cx="{TIP[0]}" cy="{TIP[1]}" r="{DOT_RADIUS}" fill="#fff"/>\n'
            "</svg>\n")


def segment_distance(p, a, b):
    (px, py), (ax, ay), (bx, by) = p, a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def inside_rounded_square(x, y):
    cx = min(max(x, CORNER), 256 - CORNER)
    cy = min(max(y, CORNER), 256 - CORNER)
    return math.hypot(x - cx, y - cy) <= CORNER


def shade_at(x, y):
    """Colour and coverage (0 or 1) of one sample of the drawing, in 256-unit coordinates."""
    if not inside_rounded_square(x, y):
        return (0, 0, 0), 0
    if math.hypot(x - TIP[0], y - TIP[1]) <= DOT_RADIUS:
        return (255, 255, 255), 1
    if segment_distance((x, y), PIVOT, TIP) <= ARM_WIDTH / 2:
        return (255, 255, 255), 1
    for part, shade in enumerate(TRAIL_SHADES):
        points = trail_points(part)
        if any(segment_distance((x, y), a, b) <= TRAIL_WIDTH / 2
               for a, b in zip(points, points[1:])):
            return shade, 1
    return (0, 0, 0), 1


def smooth_png(size, samples=4):
    """RGBA PNG of the desktop icon, each pixel averaged over samples x samples points."""
    scale = 256 / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total, alpha = [0, 0, 0], 0
            for sy in range(samples):
                for sx in range(samples):
                    colour, cover = shade_at((px + (sx + 0.5) / samples) * scale,
                                             (py + (sy + 0.5) / samples) * scale)
                    alpha += cover
                    for i in range(3):
                        total[i] += colour[i] * cover
            row += bytes(round(c / alpha) if alpha else 0 for c in total)
            row.append(round(255 * alpha / samples**2))
        rows.append(bytes(row))
    return pngfile.encode(size, size, rows, pngfile.RGBA)


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "assets" / "icons"
    for size in (32, 16):
        (out / f"rotavex-{size}.png").write_bytes(png(draw(size)))
    (out / "rotavex.svg").write_text(svg())
    for size in DESKTOP_SIZES:
        (out / f"rotavex-{size}.png").write_bytes(smooth_png(size))


if __name__ == "__main__":
    main()
