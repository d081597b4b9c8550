#!/usr/bin/python3
"""Draws the icon glyphs as SVGs and builds the icon font "korvane_icon_font" from them.

    /usr/bin/python3 tools/assets/make_icon_font.py <out>

writes <out>/icon_font/glyphs/uXXXX.svg (one drawing per code point, 1000 x 1000 units, y down)
and <out>/icon_font/korvane_icon_font.ttf, built by reading those SVGs back. Each glyph advances
one em, and the em runs from the descender to the ascender, so text drawn centred in a box
centres the icon. Code points without an icon of their own get a neutral mark: a missing glyph
would show as the font's .notdef box.
"""
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.svgLib.path import SVGPath

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vector_paths import (Contour, Shape, arrow_head, circle, polygon, rect, ring, round_rect,  # noqa: E402
                          stroke_arc, stroke_line, stroke_polyline, svg_document)

EM = 1000
ASCENT = 800
DESCENT = 200
W = 100  # stroke width of most icons

# The code points the icon font covers.
CODE_POINTS = ([0x21] + list(range(0x22, 0x3A)) + list(range(0x3A, 0x56)) + [0x5A, 0x5D, 0x5E, 0x60]
               + list(range(0x61, 0x67)) + list(range(0x69, 0x6F)) + list(range(0xA1, 0xAD)))


def solid(*contours):
    return Shape().add(list(contours))


def menu():
    return solid(*[stroke_line(200, y, 800, y, W) for y in (280, 500, 720)])


def clear():
    s = ring(500, 500, 330, W)
    return s.union(solid(stroke_line(380, 380, 620, 620, W), stroke_line(620, 380, 380, 620, W)))


def floppy(x, y, size):
    k = size / 700.0
    t = lambda px, py: (x + px * k, y + py * k)  # noqa: E731
    body = polygon([t(0, 60), t(60, 0), t(560, 0), t(700, 140), t(700, 640), t(640, 700), t(60, 700), t(0, 640)])
    s = Shape().add(body)
    s.cut(polygon([t(140, 70), t(500, 70), t(500, 250), t(140, 250)]))
    s.cut(round_rect(*t(130, 380), 440 * k, 250 * k, 30 * k))
    s.add(rect(*t(380, 100), 80 * k, 120 * k))
    return s


def save():
    return floppy(150, 150, 700)


def save_as():
    # A smaller disk and a plus beside it; they must not overlap, since a hole only cuts a solid.
    s = floppy(100, 100, 540)
    return s.union(solid(stroke_line(775, 650, 775, 900, 90), stroke_line(650, 775, 900, 775, 90)))


def warning():
    outer = polygon([(500, 120), (900, 840), (100, 840)])
    inner = polygon([(500, 290), (760, 760), (240, 760)])
    s = Shape().add(outer).cut(inner)
    return s.union(solid(stroke_line(500, 430, 500, 600, 80), circle(500, 685, 45)))


def curved_arrow(mirror):
    s = Shape().add(stroke_arc(500, 560, 260, 200, 360, W, round_caps=False))
    s.add(stroke_line(760, 560, 760, 700, W))
    s.add(arrow_head((180, 420), 150, 230, 260))
    if mirror:
        s = s.transformed(lambda p: (1000 - p[0], p[1]))
    return s


def reset():
    s = Shape().add(stroke_arc(500, 520, 290, -60, 230, W))
    tip_angle = -60
    tip = (500 + 290 * math.cos(math.radians(tip_angle)), 520 + 290 * math.sin(math.radians(tip_angle)))
    return s.add(arrow_head((tip[0] + 60, tip[1] + 40), 30, 240, 250))


def chevron(right):
    pts = [(380, 200), (680, 500), (380, 800)] if right else [(620, 200), (320, 500), (620, 800)]
    return solid(*stroke_polyline(pts, 120))


def minus():
    return solid(stroke_line(200, 500, 800, 500, 120))


def plus():
    return solid(stroke_line(200, 500, 800, 500, 120), stroke_line(500, 200, 500, 800, 120))


def search():
    s = ring(430, 430, 230, W)
    return s.union(solid(stroke_line(600, 600, 820, 820, 130)))


def audio():
    s = solid(polygon([(140, 380), (300, 380), (480, 200), (480, 800), (300, 620), (140, 620)]))
    s.add(stroke_arc(480, 500, 170, -50, 50, 80))
    s.add(stroke_arc(480, 500, 330, -50, 50, 80))
    return s


def info():
    s = ring(500, 500, 340, 90)
    return s.union(solid(circle(500, 320, 55), stroke_line(500, 450, 500, 700, 100)))


def question():
    s = ring(500, 500, 340, 90)
    s.add(stroke_arc(500, 400, 120, 180, 400, 90))
    s.add(stroke_line(500 + 120 * math.cos(math.radians(40)), 400 + 120 * math.sin(math.radians(40)), 500, 580, 90))
    return s.add(circle(500, 700, 52))


def power():
    s = solid(stroke_arc(500, 540, 300, -50, 230, W))
    return s.add(stroke_line(500, 150, 500, 480, W))


def delete():
    s = solid(stroke_line(180, 250, 820, 250, 80), round_rect(400, 150, 200, 110, 30))
    body = polygon([(240, 320), (760, 320), (710, 870), (290, 870)])
    s.add(body)
    for x in (400, 500, 600):
        s.cut(round_rect(x - 25, 400, 50, 380, 25))
    return s


def external_link():
    s = solid(*stroke_polyline([(460, 230), (230, 230), (230, 770), (770, 770), (770, 540)], W))
    s.add(stroke_line(480, 520, 760, 240, W))
    return s.add(polygon([(560, 140), (860, 140), (860, 440)]))


def cpu():
    s = Shape().add(round_rect(250, 250, 500, 500, 50)).cut(rect(340, 340, 320, 320))
    s.add(rect(400, 400, 200, 200))
    for i in range(3):
        p = 350 + i * 150
        s.add(rect(p - 30, 110, 60, 140)).add(rect(p - 30, 750, 60, 140))
        s.add(rect(110, p - 30, 140, 60)).add(rect(750, p - 30, 140, 60))
    return s


def letter_a(x, y, h, w):
    """A capital A of height h at (x, y) (its top-left), stroke width w."""
    half = h * 0.42
    top = (x + half, y)
    s = solid(stroke_line(x + w * 0.3, y + h, top[0], top[1] + w * 0.2, w),
              stroke_line(top[0], top[1] + w * 0.2, x + 2 * half - w * 0.3, y + h, w))
    return s.add(stroke_line(x + half * 0.45, y + h * 0.66, x + half * 1.55, y + h * 0.66, w * 0.9))


def letter_b(x, y, h, w):
    r1, r2 = h * 0.24, h * 0.26
    s = solid(stroke_line(x, y, x, y + h, w, round_caps=False))
    s.add(stroke_line(x - w / 2, y, x + r1 * 0.6, y, w, round_caps=False))
    s.add(stroke_arc(x + r1 * 0.6, y + r1, r1, -90, 90, w, round_caps=False))
    s.add(stroke_line(x - w / 2, y + 2 * r1, x + r2 * 0.6, y + 2 * r1, w, round_caps=False))
    s.add(stroke_arc(x + r2 * 0.6, y + 2 * r1 + r2, r2, -90, 90, w, round_caps=False))
    return s.add(stroke_line(x - w / 2, y + h, x + r2 * 0.6, y + h, w, round_caps=False))


def state(letter):
    s = Shape().add(round_rect(130, 130, 740, 740, 130)).cut(round_rect(210, 210, 580, 580, 70))
    return s.union(letter_a(330, 300, 400, 95) if letter == "A" else letter_b(410, 300, 400, 95))


def copy_states(to_right):
    s = Shape().add(round_rect(90, 300, 300, 400, 60)).cut(round_rect(160, 370, 160, 260, 20))
    s.add(round_rect(610, 300, 300, 400, 60))
    s.add(stroke_line(400, 500, 540, 500, 90))
    s.add(arrow_head((600, 500), 0, 150, 200))
    if not to_right:
        s = s.transformed(lambda p: (1000 - p[0], p[1]))
    return s


def window(fill_height):
    s = Shape().add(round_rect(110, 190, 780, 620, 70)).cut(round_rect(190, 270, 620, 460, 20))
    return s.add(rect(240, 730 - fill_height, 520, fill_height - 50))


def scale():
    s = solid(stroke_line(300, 700, 700, 300, W), arrow_head((800, 200), -45, 260, 280), arrow_head((200, 800), 135, 260, 280))
    s.add(stroke_polyline([(120, 420), (120, 120), (420, 120)], 70))
    return s.add(stroke_polyline([(580, 880), (880, 880), (880, 580)], 70))


def oversampling():
    s = Shape().add(stroke_arc(330, 500, 180, 180, 360, 80, round_caps=True))
    s.add(stroke_arc(690, 500, 180, 0, 180, 80, round_caps=True))
    for i in range(7):
        x = 150 + i * 120
        y = 500 - 180 * math.sin(math.pi * (x - 150) / 360.0)
        s.add(circle(x, y, 45))
    return s


def dry_wet():
    s = ring(500, 500, 330, 80)
    half = Contour((500, 210)).arc(500, 500, 290, -90, 90).line((500, 210))
    return s.add(half)


def folder():
    s = solid(polygon([(110, 230), (400, 230), (470, 310), (890, 310), (890, 780), (110, 780)]))
    return s.cut(polygon([(190, 420), (810, 420), (810, 700), (190, 700)]))


def neutral():
    return Shape().add(round_rect(380, 380, 240, 240, 60))


ICONS = {
    "!": menu, "$": clear, "(": save, ")": save_as, ".": warning,
    "6": lambda: curved_arrow(False), "7": lambda: curved_arrow(True), "9": reset,
    ";": lambda: chevron(False), "<": lambda: chevron(True), "=": minus, ">": plus,
    "A": search, "C": audio, "G": info, "H": question, "K": power, "L": delete, "O": external_link,
    "Q": cpu, "R": lambda: state("A"), "T": lambda: state("B"),
    "S": lambda: copy_states(True), "U": lambda: copy_states(False),
    "c": lambda: window(150), "d": lambda: window(380), "e": scale, "f": oversampling, "i": dry_wet,
    "k": folder,
}


def glyph_svg(code):
    shape = ICONS.get(chr(code), neutral)()
    return svg_document(EM, EM, [(shape, None, None)])


def build_font(svg_files, dest):
    names = [".notdef"] + [f"u{code:04X}" for code, _ in svg_files]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({code: f"u{code:04X}" for code, _ in svg_files})

    # SVG y runs down from the top of the em; the font's y runs up from the baseline.
    flip = (1, 0, 0, -1, 0, ASCENT)
    glyphs = {}
    pen = TTGlyphPen(None)
    notdef = Shape().add(rect(100, 0, 800, 1000)).cut(rect(180, 80, 640, 840))
    path = SVGPath.fromstring(svg_document(EM, EM, [(notdef, None, None)]).encode(), transform=flip)
    path.draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
    glyphs[".notdef"] = pen.glyph()
    for code, file in svg_files:
        pen = TTGlyphPen(None)
        SVGPath(file, transform=flip).draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
        glyphs[f"u{code:04X}"] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (EM, getattr(glyphs[name], "xMin", 0)) for name in names})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({"familyName": "korvane_icon_font", "styleName": "Regular",
                       "uniqueFontIdentifier": "korvane_icon_font Regular 1.000",
                       "fullName": "korvane_icon_font", "psName": "korvane_icon_font",
                       "version": "Version 1.000"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT, achVendID="KRVN", fsType=0)
    fb.setupPost()
    fb.setupHead(unitsPerEm=EM, created=0, modified=0)
    fb.font.recalcTimestamp = False  # a fixed date, so every build writes the same bytes
    fb.save(dest)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon_font.py <out>")
    out = os.path.join(sys.argv[1], "icon_font")
    glyph_dir = os.path.join(out, "glyphs")
    os.makedirs(glyph_dir, exist_ok=True)
    files = []
    for code in CODE_POINTS:
        path = os.path.join(glyph_dir, f"u{code:04X}.svg")
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(glyph_svg(code))
        files.append((code, path))
    build_font(files, os.path.join(out, "korvane_icon_font.ttf"))


if __name__ == "__main__":
    main()
