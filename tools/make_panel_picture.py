#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the side panel's background picture into assets/pictures/side-panel.png.

104 x 289 pixels of silver RGB(192, 192, 192) speckled with white RGB(255, 255, 255), about one
pixel in three. The speckle comes from a fixed seed, so running the script again writes the same
file; the PNG is committed and compiled into the program. Python standard library only.
"""
import pathlib
import random

import pngfile

WIDTH, HEIGHT = 104, 289
SILVER, WHITE = (192, 192, 192), (255, 255, 255)
SEED = 1999


def png(width, height, rows):
    return pngfile.encode(width, height, rows, pngfile.RGB)


def main():
    rnd = random.Random(SEED)
    rows = [bytes(c for _ in range(WIDTH) for c in (WHITE if rnd.random() < 1 / 3 else SILVER))
            for _ in range(HEIGHT)]
    out = pathlib.Path(__file__).resolve().parent.parent / "assets" / "pictures"
    out.mkdir(exist_ok=True)
    (out / "side-panel.png").write_bytes(png(WIDTH, HEIGHT, rows))


if __name__ == "__main__":
    main()
