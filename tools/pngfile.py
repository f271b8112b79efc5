# SPDX-License-Identifier: GPL-3.0-or-later
"""PNG files written with the standard library alone, for the asset generators."""
import struct
import zlib

RGB, PALETTE, RGBA = 2, 3, 6  # PNG colour types


def encode(width, height, rows, colour_type, bit_depth=8, palette=None):
    """The bytes of a PNG image; rows are the packed pixel rows, without filter bytes."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))

    raw = b"".join(b"\0" + row for row in rows)
    chunks = [chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type,
                                         0, 0, 0))]
    if palette:
        chunks.append(chunk(b"PLTE", bytes(c for rgb in palette for c in rgb)))
    chunks += [chunk(b"IDAT", zlib.compress(raw, 9)), chunk(b"IEND", b"")]
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunks)
