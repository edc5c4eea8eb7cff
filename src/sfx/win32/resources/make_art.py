#!/usr/bin/env python3
"""Draws the module's icon (group 100) and its side picture (bitmap 101).

    make_art.py OUT_DIR      writes zebsfx.ico and zebsfx.bmp

The art is a parcel (a box with a band across it) under a downward arrow: what the program does.
Both images are drawn from the same few shapes, so they stay alike, and the output is byte for
byte the same on every run.
"""
import struct
import sys
from pathlib import Path

# The 16 colours every Windows display has; the 16-colour images index into this palette.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
TRANSPARENT = None
BOX_LIGHT = (230, 180, 90)
BOX_DARK = (170, 110, 40)
BOX_EDGE = (90, 50, 10)
BAND = (200, 30, 30)
ARROW = (30, 90, 200)
ARROW_EDGE = (10, 30, 90)


def parcel(size):
    """An RGB pixel map (rows top down, None where transparent) of the icon at `size` pixels."""
    s = size / 32.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            fx, fy = (x + 0.5) / s, (y + 0.5) / s  # in 32-pixel units
            colour = TRANSPARENT
            # The box: front face and lid, with a one-unit edge.
            if 4 <= fx < 28 and 14 <= fy < 30:
                edge = fx < 5 or fx >= 27 or fy < 15 or fy >= 29
                lid = fy < 19
                colour = BOX_EDGE if edge else (BOX_LIGHT if lid else BOX_DARK)
                if not edge and 14 <= fx < 18:
                    colour = BAND
            # The arrow, shaft then head, drawn over the lid.
            if 13 <= fx < 19 and 2 <= fy < 11:
                colour = ARROW_EDGE if fx < 14 or fx >= 18 else ARROW
            head = fy - 10
            if 0 <= head < 7 and abs(fx - 16) < 7 - head:
                colour = ARROW_EDGE if abs(fx - 16) >= 6 - head or head >= 6 else ARROW
            row.append(colour)
        rows.append(row)
    return rows


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], colour)))


def palette_of(images):
    """The icons' palette: black first (the colour under the transparent pixels), then every colour
    the art uses. It is not padded: the header says how many entries are used, and each missing
    entry saves four bytes of the module."""
    palette = [(0, 0, 0)]
    for rows in images:
        for row in rows:
            for c in row:
                if c is not None and c not in palette:
                    palette.append(c)
    return palette


def dib(rows, palette, bits, with_mask):
    """A bottom-up DIB of `rows` in `bits` bits per pixel; an icon's DIB carries its AND mask."""
    height, width = len(rows), len(rows[0])
    header = struct.pack('<IiiHHIIiiII', 40, width, height * (2 if with_mask else 1), 1, bits, 0,
                         0, 0, 0, len(palette), 0)
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    stride = ((width * bits + 31) // 32) * 4
    pixels = b''
    for row in reversed(rows):
        indices = [0 if c is None else nearest(palette, c) for c in row]
        line = bytearray()
        if bits == 8:
            line.extend(indices)
        else:
            for i in range(0, width, 2):
                high = indices[i]
                low = indices[i + 1] if i + 1 < width else 0
                line.append(high << 4 | low)
        pixels += bytes(line) + b'\0' * (stride - len(line))
    mask = b''
    if with_mask:
        mask_stride = ((width + 31) // 32) * 4
        for row in reversed(rows):
            line = bytearray(mask_stride)
            for x, c in enumerate(row):
                if c is None:
                    line[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(line)
    return header + colours + pixels + mask


def icon_file():
    images = [parcel(16), parcel(32)]
    palette = palette_of(images)
    # The art has fewer than 16 colours, so a 4-bit image with its own palette shows exactly the
    # pixels an 8-bit one would, at half the size.
    bits = 4 if len(palette) <= 16 else 8
    entries = []
    for rows in images:
        entries.append((len(rows), len(palette), bits, dib(rows, palette, bits, True)))
    out = struct.pack('<HHH', 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, colours, bits, data in entries:
        # The colour count is 0 for 8-bit images, as readers of icon directories expect.
        count = colours if bits < 8 else 0
        out += struct.pack('<BBBBHHII', size, size, count, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b''.join(data for _, _, _, data in entries)


def rle4(rows):
    """The 4-bit run-length form of a DIB (rows bottom up): a run of one colour costs two bytes."""
    out = bytearray()
    for row in reversed(rows):
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and run < 255 and row[x + run] == row[x]:
                run += 1
            out += bytes([run, row[x] << 4 | row[x]])
            x += run
        out += b'\0\0'  # end of line
    return bytes(out + b'\0\1')  # end of picture


# The side picture's colours: a deep blue panel, the parcel in white and light blue-grey, its band
# and the arrow in amber.
PANEL = (26, 54, 104)
WHITE = (255, 255, 255)
BOX_FRONT = (214, 226, 242)
AMBER = (245, 166, 35)
PICTURE_COLOURS = [PANEL, WHITE, BOX_FRONT, AMBER]


def side_picture(width=93, height=302):
    """The dialogs' side picture: flat colours and straight edges, which stay sharp when the
    dialog stretches the picture to its slot (twice the size at 200 %). It is stored at half its
    height, every row standing for two, which halves the module's largest resource; the picture
    control stretches it to its slot anyway."""
    stored = height // 2
    shaft = (41, 52)  # the arrow's shaft, x from and to (exclusive), shared by the band

    def colour(x, y):  # y in shown pixels from the top
        if 104 <= y < 118 and 20 <= x < 73:
            return AMBER if shaft[0] <= x < shaft[1] else WHITE  # the lid
        if 118 <= y < 156 and 24 <= x < 69:
            return AMBER if shaft[0] <= x < shaft[1] else BOX_FRONT  # the box
        if 52 <= y < 76 and shaft[0] <= x < shaft[1]:
            return AMBER  # the arrow's shaft
        head = y - 76
        if 0 <= head < 22 and abs(x + 0.5 - width / 2) < 17 - head * 0.75:
            return AMBER  # the arrow's head
        return PANEL

    rows = [[PICTURE_COLOURS.index(colour(x, 2 * y + 1)) for x in range(width)] for y in range(stored)]
    pixels = rle4(rows)
    header = struct.pack('<IiiHHIIiiII', 40, width, stored, 1, 4, 2, len(pixels), 0, 0,
                         len(PICTURE_COLOURS), 0)  # compression 2: BI_RLE4
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PICTURE_COLOURS)
    offset = 14 + len(header) + len(colours)
    return (struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset) + header + colours +
            pixels)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / 'zebsfx.ico').write_bytes(icon_file())
    (out / 'zebsfx.bmp').write_bytes(side_picture())


if __name__ == '__main__':
    main()
