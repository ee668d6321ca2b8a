#!/usr/bin/env python3
"""Draws the main screen's bundle pictures: the pop-up box (normal and highlighted), its
close button, the launch pictures for tablet and phone, the launcher background, the
launcher icons' delete corner, the sharing screens' backgrounds, the sketch bar's pens and white-background button (at
twice their size in points, as "@2x" pictures), the About picture, the document icon's
page, the web icon's frame and the speech level meter.

    tools/images/make_images.py [RESOURCES_DIR]

Pictures are plain RGBA PNGs written with zlib only, so the output is the same on every
machine; the committed files under resources/ are what this writes."""

import math
import os
import struct
import sys
import zlib


def png(width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def rounded_box(width, height, radius, fill, border):
    def pixel(x, y):
        # Distance outside the rounded rectangle, measured from pixel centres.
        cx = min(max(x + 0.5, radius), width - radius)
        cy = min(max(y + 0.5, radius), height - radius)
        d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) - radius
        if d > 0.5:
            return (0, 0, 0, 0)
        coverage = min(1.0, 0.5 - d)
        colour = border if d > -2 else fill
        return (colour[0], colour[1], colour[2], int(colour[3] * coverage))
    return png(width, height, pixel)


def close_button(side):
    def pixel(x, y):
        c = side / 2
        d = math.hypot(x + 0.5 - c, y + 0.5 - c)
        if d > c:
            return (0, 0, 0, 0)
        u, v = x + 0.5 - c, y + 0.5 - c
        on_cross = abs(abs(u) - abs(v)) < 1.5 and max(abs(u), abs(v)) < c * 0.55
        return (255, 255, 255, 255) if on_cross or d > c - 1.5 else (40, 40, 40, 230)
    return png(side, side, pixel)


def launch_picture(width, height):
    def pixel(x, y):
        t = y / max(1, height - 1)
        shade = int(40 + 40 * t)
        return (shade, shade, shade + 20, 255)
    return png(width, height, pixel)


def launcher_background(width, height):
    def pixel(x, y):
        stripe = 6 if (x // 8 + y // 8) % 2 else 0
        return (58 + stripe, 62 + stripe, 70 + stripe, 255)
    return png(width, height, pixel)


def sharing_background(width, height, top, bottom):
    def pixel(x, y):
        t = y / max(1, height - 1)
        return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)
    return png(width, height, pixel)


def pen(side, colour):
    """A round drop of ink with a light rim, the pen's colour."""
    def pixel(x, y):
        c = side / 2
        d = math.hypot(x + 0.5 - c, y + 0.5 - c)
        r = c - 2
        if d > r + 0.5:
            return (0, 0, 0, 0)
        coverage = min(1.0, r + 0.5 - d)
        if d > r - 2.5:
            return (240, 240, 240, int(255 * coverage))
        return (colour[0], colour[1], colour[2], 255)
    return png(side, side, pixel)


def white_sheet(side):
    """A white sheet with a grey edge: the sketch's white background."""
    def pixel(x, y):
        inset = side * 0.18
        if inset <= x < side - inset and inset * 0.7 <= y < side - inset * 0.7:
            edge = x < inset + 2 or x >= side - inset - 2 or y < inset * 0.7 + 2 or y >= side - inset * 0.7 - 2
            return (150, 150, 150, 255) if edge else (255, 255, 255, 255)
        return (0, 0, 0, 0)
    return png(side, side, pixel)


# A five-by-seven block letter per character of the About picture's name.
LETTERS = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
}


def about_picture(width, height, word, cell):
    """A dark rounded card with the application's name in block letters and a speech
    bubble above it."""
    word_width = len(word) * 6 * cell - cell
    left = (width - word_width) // 2
    top = height // 2
    bubble = (width / 2, height * 0.3, width * 0.18)

    def pixel(x, y):
        radius = 24
        cx = min(max(x + 0.5, radius), width - radius)
        cy = min(max(y + 0.5, radius), height - radius)
        if math.hypot(x + 0.5 - cx, y + 0.5 - cy) > radius:
            return (0, 0, 0, 0)
        column, row = (x - left) // cell, (y - top) // cell
        letter = column // 6
        if 0 <= letter < len(word) and column % 6 < 5 and 0 <= row < 7 and LETTERS[word[letter]][row][column % 6] == "#":
            return (245, 245, 245, 255)
        if math.hypot(x + 0.5 - bubble[0], (y + 0.5 - bubble[1]) * 1.4) < bubble[2]:
            return (90, 160, 230, 255)
        shade = int(40 + 30 * y / max(1, height - 1))
        return (shade, shade, shade + 14, 245)
    return png(width, height, pixel)


def paper_sheet(width, height):
    """A ruled page: the picture of a document icon."""
    def pixel(x, y):
        if x < 6 or x >= width - 6 or y < 6 or y >= height - 6:
            return (0, 0, 0, 0)
        if x < 8 or x >= width - 8 or y < 8 or y >= height - 8:
            return (190, 190, 190, 255)
        if y > 40 and (y - 40) % 22 == 0 and 22 <= x < width - 22:
            return (170, 200, 230, 255)
        return (252, 252, 248, 255)
    return png(width, height, pixel)


def thumb_border(width, height):
    """A frame with an open middle, laid over a web page's picture, and a white corner for
    the site's icon."""
    def pixel(x, y):
        if x < 3 or x >= width - 3 or y < 3 or y >= height - 3:
            return (120, 120, 120, 255)
        if 3 <= x < 28 and height - 45 <= y < height - 20:
            return (255, 255, 255, 230)
        return (0, 0, 0, 0)
    return png(width, height, pixel)


def level_meter(width, height):
    """Green to red from left to right: stretched from the left as the voice gets louder."""
    def pixel(x, y):
        t = x / max(1, width - 1)
        red = int(60 + 190 * t)
        green = int(200 - 120 * max(0.0, t - 0.6) / 0.4) if t > 0.6 else 200
        return (red, green, 60, 255)
    return png(width, height, pixel)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources")
    pictures = {
        "toast-box.png": rounded_box(40, 40, 10, (20, 20, 20, 215), (230, 230, 230, 235)),
        "toast-box-highlighted.png": rounded_box(40, 40, 10, (60, 60, 70, 230), (255, 255, 255, 255)),
        "toast-close-button.png": close_button(20),
        "Default-Portrait.png": launch_picture(768, 1024),
        "Default.png": launch_picture(320, 480),
        "bkglauncher.png": launcher_background(256, 256),
        "iconClose@2x.png": close_button(80),
        "sketchPenYellow@2x.png": pen(44, (250, 215, 40)),
        "sketchPenRed@2x.png": pen(44, (220, 40, 40)),
        "sketchPenBlue@2x.png": pen(44, (40, 90, 220)),
        "sketchPenGreen@2x.png": pen(44, (40, 170, 70)),
        "sketchWhiteBackground@2x.png": white_sheet(44),
        "shareWithBkg.png": sharing_background(16, 256, (226, 229, 234), (176, 182, 192)),
        "shareWithDarkBkg.png": sharing_background(16, 256, (70, 74, 84), (30, 32, 38)),
        "aboutTellora.png": about_picture(520, 700, "TELLORA", 10),
        "scribelBkg.png": paper_sheet(230, 240),
        "thumbborder.png": thumb_border(230, 240),
        "soundbar_mono.png": level_meter(238, 25),
    }
    for name, data in pictures.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
