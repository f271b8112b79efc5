#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when the folders of src/ include each other in a loop.

Usage: folder-loops.py SRC_DIR

Each folder of SRC_DIR is a floor: a file may include a header of its own folder or of a folder
below, never one of a folder that leads back to its own. Reads every #include "folder/file.h" of
the .cpp and .h files, and prints each loop it finds with one include of every step, or nothing.
"""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s+"([A-Za-z0-9_]+)/')


def includes(src):
    """{folder: {included folder: the first file that includes it}}."""
    graph = {}
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        edges = graph.setdefault(folder, {})
        for root, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                file = os.path.join(root, name)
                with open(file, errors="replace") as f:
                    for line in f:
                        found = INCLUDE.match(line)
                        if found and found.group(1) != folder:
                            edges.setdefault(found.group(1), file)
    return graph


def loops(graph):
    """Each loop once, as the list of its folders from its smallest name."""
    found = set()

    def walk(start, folder, path):
        for child in graph.get(folder, {}):
            if child == start:
                found.add(tuple(path))
            elif child not in path and child > start:
                walk(start, child, path + [child])

    for start in graph:
        walk(start, start, [start])
    return sorted(found)


def main():
    graph = includes(sys.argv[1])
    problems = loops(graph)
    for loop in problems:
        steps = list(loop) + [loop[0]]
        print("folders in a loop: " + " -> ".join(steps))
        for a, b in zip(steps, steps[1:]):
            print(f"  {a} includes {b} in {graph[a][b]}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
