#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the background pictures of a stage set from the stages' own maps.

Usage: tools/make_stage_pictures.py [SET.sts]   (default: assets/stages/rotavex.sts)

For every stage whose "BG" key names a picture, the stage's map is read and a 330 x 290 PNG is
written beside the set under that name. With a picture the game draws no blocks, so every pixel
of a cell is painted in the look of that cell's kind and of nothing else: walls, items, the start
and the goals sit exactly where the map puts them. Textures come from a random generator seeded
by the stage number, so running the script again writes the same files. Python standard library
only.
"""
import math
import pathlib
import random
import sys

import pngfile

FIELD_W, FIELD_H = 330, 290
EMPTY, WALL_A, WALL_B, ITEM, START, GOAL = -1, 0, 1, 2, 8, 9


def read_set(path):
    """The sections of a private-profile file: {section: {key: value}}, names lower-cased."""
    data = path.read_bytes()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp932")
    sections, current = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1].strip().lower(), {})
        elif "=" in line and current is not None:
            key, value = line.split("=", 1)
            current.setdefault(key.strip().lower(), value.strip())
    return sections


def cell_value(char):
    if char == " ":
        return EMPTY
    return int(char) if char.isdigit() else WALL_A


def read_map(path, block):
    rows, columns = FIELD_H // block, FIELD_W // block
    lines = path.read_bytes().decode("utf-8", errors="replace").splitlines()
    grid = []
    for row in range(rows):
        line = lines[row] if row < len(lines) else ""
        grid.append([cell_value(line[c]) if c < len(line) else WALL_A for c in range(columns)])
    return grid


def clamp(value):
    return max(0, min(255, int(value)))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


class Painter:
    """Paints one stage: each pixel from the kind of the cell it lies in."""

    def __init__(self, grid, block, seed):
        self.grid, self.block = grid, block
        self.rows, self.columns = len(grid), len(grid[0])
        rnd = random.Random(seed)
        self.noise = [[rnd.random() for _ in range(FIELD_W)] for _ in range(FIELD_H)]
        self.stars = {(rnd.randrange(FIELD_W), rnd.randrange(FIELD_H)) for _ in range(140)}

    def kind(self, row, column):
        if 0 <= row < self.rows and 0 <= column < self.columns:
            return self.grid[row][column]
        return WALL_A  # beyond the field counts as wall for the bevels

    def solid(self, row, column):
        return self.kind(row, column) in (WALL_A, WALL_B)

    def edge_light(self, x, y, row, column):
        """+1 on a wall's lit top and left rims, -1 on its shaded bottom and right rims."""
        bx, by, b = x % self.block, y % self.block, self.block
        rim = 2 if b >= 10 else 1
        if by < rim and not self.solid(row - 1, column) or bx < rim and not self.solid(row, column - 1):
            return 1
        if by >= b - rim and not self.solid(row + 1, column) or \
                bx >= b - rim and not self.solid(row, column + 1):
            return -1
        return 0

    def floor(self, x, y):
        t = y / FIELD_H
        base = mix((14, 22, 54), (44, 18, 62), t)
        glow = 18 * math.exp(-((x - 165) ** 2 + (y - 145) ** 2) / 30000)
        n = (self.noise[y][x] - 0.5) * 8
        colour = (base[0] + n + glow * 0.6, base[1] + n + glow * 0.5, base[2] + n + glow)
        if (x, y) in self.stars:
            colour = mix(colour, (220, 220, 255), 0.7)
        return colour

    def brick(self, x, y, row, column):
        # bricks of 10 x 5 pixels, every other course shifted by half a brick
        course = y // 5
        joint = y % 5 == 4 or (x + (5 if course % 2 else 0)) % 10 == 9
        shade = 0.85 + 0.3 * self.noise[y // 5 * 5][(x // 10) * 10 % FIELD_W]
        base = (178 * shade, 52 * shade, 40 * shade)
        if joint:
            base = (96, 36, 32)
        n = (self.noise[y][x] - 0.5) * 18
        colour = (base[0] + n, base[1] + n * 0.5, base[2] + n * 0.5)
        light = self.edge_light(x, y, row, column)
        if light > 0:
            colour = mix(colour, (255, 170, 140), 0.55)
        elif light < 0:
            colour = mix(colour, (40, 8, 8), 0.55)
        return colour

    def crystal(self, x, y, row, column):
        stripe = 0.5 + 0.5 * math.sin((x + y) * 0.45)
        base = mix((150, 30, 150), (235, 110, 235), stripe)
        n = (self.noise[y][x] - 0.5) * 14
        colour = (base[0] + n, base[1] + n, base[2] + n)
        light = self.edge_light(x, y, row, column)
        if light > 0:
            colour = mix(colour, (255, 220, 255), 0.6)
        elif light < 0:
            colour = mix(colour, (50, 0, 60), 0.5)
        return colour

    def centre_offset(self, x, y):
        half = (self.block - 1) / 2
        return (x % self.block - half) / (half + 0.5), (y % self.block - half) / (half + 0.5)

    def item(self, x, y):
        dx, dy = self.centre_offset(x, y)
        d = abs(dx) + abs(dy)
        if d <= 1.0:  # a gold gem filling the cell, lit from the top left
            light = 0.55 + 0.45 * max(0.0, -dx - dy) / 1.0
            return mix((200, 140, 0), (255, 250, 170), light)
        return mix(self.floor(x, y), (255, 210, 40), 0.45)

    def start(self, x, y):
        dx, dy = self.centre_offset(x, y)
        r = min(1.0, math.hypot(dx, dy))
        return mix((200, 255, 200), (0, 150, 40), r)

    def goal(self, x, y, row, column):
        check = (x // 2 + y // 2) % 2
        base = (0, 235, 235) if check else (0, 160, 190)
        shine = 40 * (1 - (y % self.block) / self.block)
        colour = (base[0] + shine, base[1] + shine * 0.3, base[2] + shine * 0.3)
        if self.edge_light(x, y, row, column) != 0 and self.block >= 10:
            colour = mix(colour, (230, 255, 255), 0.5)
        return colour

    def plain(self, x, y):
        n = (self.noise[y][x] - 0.5) * 10
        return (215 + n, 215 + n, 225 + n)

    def pixel(self, x, y):
        row, column = y // self.block, x // self.block
        value = self.grid[row][column]
        if value == WALL_A:
            return self.brick(x, y, row, column)
        if value == WALL_B:
            return self.crystal(x, y, row, column)
        if value == ITEM:
            return self.item(x, y)
        if value == START:
            return self.start(x, y)
        if value == GOAL:
            return self.goal(x, y, row, column)
        if 3 <= value <= 7:
            return self.plain(x, y)
        return self.floor(x, y)

    def rows_rgb(self):
        for y in range(FIELD_H):
            yield bytes(clamp(c) for x in range(FIELD_W) for c in self.pixel(x, y))


def png(width, height, rows):
    return pngfile.encode(width, height, rows, pngfile.RGB)


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    set_path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "assets/stages/rotavex.sts"
    sections = read_set(set_path)
    count = int(sections["stageset"]["stages"])
    for number in range(1, count + 1):
        stage = sections.get(f"stage{number}", {})
        picture = stage.get("bg", "")
        if not picture:
            continue
        block = 5 if stage.get("blocksize", "") == "Small" else 10
        grid = read_map(set_path.parent / stage["filename"], block)
        painter = Painter(grid, block, seed=number)
        out = set_path.parent / picture
        out.write_bytes(png(FIELD_W, FIELD_H, painter.rows_rgb()))
        print(f"stage {number}: {out}")


if __name__ == "__main__":
    main()
