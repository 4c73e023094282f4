#!/usr/bin/env python3
"""Draws the Doorlinx logo (a door with a call LED) into resources/: Logo.bmp, Logo.ico, Logo.svg, and the
desktop icons resources/icons/doorlinx-<size>.png (hicolor sizes, smooth edges, transparent corners).

Run from the project root: python3 tools/make_logo.py. The outputs are committed; this script is
here so the picture can be changed and redrawn.
"""
import struct
import zlib
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "resources"

# The 16 colours of the classic icon palette.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# The hicolor sizes installed for desktops.
ICON_SIZES = (16, 32, 48, 64, 128, 256)
NAVY, DOOR, FRAME, KNOB, LED = (0, 0, 128), (255, 255, 255), (192, 192, 192), (255, 255, 0), (0, 255, 0)


def colour(u, v):
    """Colour at (u, v) in the unit square, or None outside the rounded background."""
    r = 0.18
    cu, cv = min(max(u, r), 1 - r), min(max(v, r), 1 - r)
    if (u - cu) ** 2 + (v - cv) ** 2 > r * r:
        return None
    if (u - 0.75) ** 2 + (v - 0.22) ** 2 < 0.09 ** 2:
        return LED
    if 0.22 <= u <= 0.62 and 0.18 <= v <= 0.86:
        if 0.27 <= u <= 0.57 and 0.23 <= v <= 0.86:
            if (u - 0.50) ** 2 + (v - 0.56) ** 2 < 0.045 ** 2:
                return KNOB
            return DOOR
        return FRAME
    return NAVY


def raster(size):
    return [[colour((x + 0.5) / size, (y + 0.5) / size) for x in range(size)] for y in range(size)]


def write_bmp(path, size):
    rows = raster(size)
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for c in row:
            r, g, b = c if c else (255, 255, 255)
            line += bytes((b, g, r))
        line += b"\0" * ((4 - len(line) % 4) % 4)
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    path.write_bytes(header + info + pixels)


def ico_image(size):
    rows = raster(size)
    index = {c: i for i, c in enumerate(PALETTE)}
    xor, mask = bytearray(), bytearray()
    for row in reversed(rows):
        nibbles = [index[c] if c else 0 for c in row]
        line = bytearray((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        line += b"\0" * ((4 - len(line) % 4) % 4)
        xor += line
        bits = bytearray((size + 7) // 8)
        for x, c in enumerate(row):
            if c is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        bits += b"\0" * ((4 - len(bits) % 4) % 4)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    return info + palette + xor + mask


def write_ico(path, sizes):
    images = [ico_image(s) for s in sizes]
    offset = 6 + 16 * len(images)
    head = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    for s, img in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", s, s, 16, 0, 1, 4, len(img), offset)
        offset += len(img)
    path.write_bytes(head + entries + b"".join(images))


def raster_rgba(size, samples=4):
    """Like raster(), but each pixel averages samples x samples points, so edges are smooth at small sizes."""
    rows = []
    step = 1.0 / (size * samples)
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour((x * samples + sx + 0.5) * step, (y * samples + sy + 0.5) * step)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            # Colour averaged over the covered samples only, so the edge does not darken towards black.
            row.append((r // a, g // a, b // a, 255 * a // (samples * samples)) if a else (0, 0, 0, 0))
        rows.append(row)
    return rows


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, size):
    raw = bytearray()
    for row in raster_rgba(size):
        raw.append(0)  # filter type None
        for pixel in row:
            raw += bytes(pixel)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    path.write_bytes(
        b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + png_chunk(b"IEND", b"")
    )


def write_svg(path):
    path.write_text(
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 100 100">\n'
        '  <rect x="0" y="0" width="100" height="100" rx="18" fill="#000080"/>\n'
        '  <rect x="22" y="18" width="40" height="68" fill="#c0c0c0"/>\n'
        '  <rect x="27" y="23" width="30" height="63" fill="#ffffff"/>\n'
        '  <circle cx="50" cy="56" r="4.5" fill="#ffff00"/>\n'
        '  <circle cx="75" cy="22" r="9" fill="#00ff00"/>\n'
        "</svg>\n"
    )


if __name__ == "__main__":
    OUT.mkdir(exist_ok=True)
    write_bmp(OUT / "Logo.bmp", 48)
    write_ico(OUT / "Logo.ico", [32, 16])
    write_svg(OUT / "Logo.svg")
    (OUT / "icons").mkdir(exist_ok=True)
    for s in ICON_SIZES:
        write_png(OUT / "icons" / f"doorlinx-{s}.png", s)
