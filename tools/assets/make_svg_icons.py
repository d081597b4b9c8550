#!/usr/bin/python3
"""Draws the SVG icons of the common resource table into <out>/icons.

    python3 tools/assets/make_svg_icons.py <out>

Icons that the code recolours (collapse, expand, close, muted input) are plain paths in opaque
black only: `juce::Drawable::replaceColour` matches ff000000 exactly. The update icon, the grip
and the seasonal overlays keep their own colours. Ids that nothing shows get a small neutral
placeholder with the view box they are listed with.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vector_paths import (Contour, Shape, arrow_head, circle, polygon, rect, ring,  # noqa: E402
                          round_rect, stroke_arc, stroke_line, stroke_polyline, svg_document)


def scaled(shape, k, dx=0.0, dy=0.0):
    return shape.transformed(lambda p: (p[0] * k + dx, p[1] * k + dy))


def update_icon():
    """A download badge: a blue disc, a white arrow into a tray."""
    disc = Shape().add(circle(256, 256, 240))
    rim = Shape().add(circle(256, 256, 240)).cut(circle(256, 256, 214))
    arrow = Shape().add(stroke_line(256, 118, 256, 300, 44)).add(arrow_head((256, 356), 90, 110, 170))
    tray = Shape().add(stroke_polyline([(146, 330), (146, 390), (366, 390), (366, 330)], 40))
    return svg_document(512, 512, [(disc, "#2d7dd2", None), (rim, "#1b5fa8", None),
                                   (arrow, "#ffffff", None), (tray, "#ffffff", None)])


def chevron_icon(up):
    pts = [(2400, 6600), (5120, 3880), (7840, 6600)]
    if not up:
        pts = [(x, 10240 - y) for x, y in pts]
    return svg_document(10240, 10240, [(Shape().add(stroke_polyline(pts, 1300)), None, None)])


def grip_icon():
    s = Shape()
    for row in range(3):
        for col in range(3):
            s.add(circle(1100 + col * 1800, 1100 + row * 1800, 520))
    return svg_document(5800, 5800, [(s, "#dfe5ec", None)])


def close_icon():
    s = Shape().add(stroke_line(112, 112, 400, 400, 64)).add(stroke_line(400, 112, 112, 400, 64))
    return svg_document(512, 512, [(s, None, None)])


def muted_input_icon():
    """A microphone struck through."""
    s = Shape().add(round_rect(38, 12, 24, 46, 12))
    s.add(stroke_arc(50, 46, 22, 0, 180, 7))
    s.add(stroke_line(50, 68, 50, 82, 7)).add(stroke_line(36, 84, 64, 84, 7))
    s.cut(stroke_line(18, 12, 86, 90, 15))  # a gap around the strike
    s.add(stroke_line(20, 14, 84, 88, 7))
    return svg_document(100, 100, [(s, None, None)])


def december_overlay():
    """A small decorated fir tree with a star."""
    w, h = 204.22, 205.01
    cx = w / 2
    layers = []
    trunk = Shape().add(rect(cx - 14, 168, 28, 30))
    layers.append((trunk, "#6b4226", None))
    tiers = Shape()
    for top, bottom, half in ((38, 98, 52), (72, 136, 72), (106, 176, 92)):
        tiers.add(polygon([(cx, top), (cx + half, bottom), (cx - half, bottom)]))
    layers.append((tiers, "#1f7a3a", None))
    shade = Shape()
    for top, bottom, half in ((38, 98, 52), (72, 136, 72), (106, 176, 92)):
        shade.add(polygon([(cx, top), (cx + half, bottom), (cx + half * 0.35, bottom)]))
    layers.append((shade, "#155c2b", None))
    garland = Shape()
    garland.add(stroke_line(cx - 40, 94, cx + 52, 78, 5)).add(stroke_line(cx - 62, 132, cx + 70, 112, 5))
    garland.add(stroke_line(cx - 82, 170, cx + 86, 150, 5))
    layers.append((garland, "#f4d35e", None))
    for (x, y, colour) in ((cx - 22, 84, "#d62828"), (cx + 30, 104, "#3a86ff"), (cx - 40, 124, "#f4d35e"),
                           (cx + 46, 138, "#d62828"), (cx - 10, 150, "#3a86ff"), (cx - 66, 164, "#d62828"),
                           (cx + 64, 170, "#f4d35e")):
        layers.append((Shape().add(circle(x, y, 7.5)), colour, None))
        layers.append((Shape().add(circle(x - 2.5, y - 2.5, 2.4)), "#ffffff", 0.7))
    star = [(cx + (24 if i % 2 == 0 else 10) * math.cos(math.radians(-90 + i * 36)),
             30 + (24 if i % 2 == 0 else 10) * math.sin(math.radians(-90 + i * 36))) for i in range(10)]
    layers.append((Shape().add(polygon(star)), "#ffc300", None))
    return svg_document(w, h, layers, view_text="0 0 204.22 205.01")


def october_overlay():
    """A carved pumpkin."""
    layers = []
    body = Shape()
    for dx, rx in ((-120, 150), (120, 150), (0, 170)):
        body.add(_ellipse(256 + dx, 300, rx, 185))
    layers.append((body, "#f28c28", None))
    ribs = Shape()
    for dx in (-70, 70):
        ribs.add(_ellipse(256 + dx, 300, 40, 178))
    layers.append((ribs, "#d9731a", None))
    stem = Shape().add(polygon([(232, 140), (250, 60), (300, 48), (292, 72), (276, 76), (272, 140)]))
    layers.append((stem, "#3d7a2a", None))
    face = Shape()
    face.add(polygon([(150, 270), (220, 270), (185, 210)])).add(polygon([(292, 270), (362, 270), (327, 210)]))
    face.add(polygon([(236, 310), (276, 310), (256, 340)]))
    mouth = Contour((130, 360)).line((382, 360)).line((350, 420)).line((300, 402)).line((276, 440))
    mouth.line((236, 440)).line((212, 402)).line((162, 420))
    face.add(mouth)
    layers.append((face, "#3b1d05", None))
    return svg_document(512, 512, layers)


def _ellipse(cx, cy, rx, ry):
    return circle(0, 0, 1).transformed(lambda p: (cx + p[0] * rx, cy + p[1] * ry))


def placeholder(view):
    k = view / 512.0
    s = scaled(Shape().add(round_rect(96, 96, 320, 320, 48)).cut(round_rect(144, 144, 224, 224, 16)), k)
    return svg_document(view, view, [(s, None, None)])


ICONS = {
    64008: ("update", update_icon),
    64009: ("collapse", lambda: chevron_icon(True)),
    64010: ("expand", lambda: chevron_icon(False)),
    64011: ("grip", grip_icon),
    64012: ("close", close_icon),
    64019: ("input_muted", muted_input_icon),
    64031: ("december", december_overlay),
    64032: ("october", october_overlay),
}
PLACEHOLDERS = {64014: 10240, 64015: 10240, 64016: 10240, 64017: 10240, 64018: 10240, 64020: 512,
                **{i: 10240 for i in range(64021, 64031)}, **{i: 10240 for i in range(64039, 64043)}}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_svg_icons.py <out>")
    out = os.path.join(sys.argv[1], "icons")
    os.makedirs(out, exist_ok=True)
    files = {i: (f"{i}_{name}.svg", fn) for i, (name, fn) in ICONS.items()}
    files.update({i: (f"{i}_placeholder.svg", (lambda v=v: placeholder(v))) for i, v in PLACEHOLDERS.items()})
    for _, (name, fn) in sorted(files.items()):
        with open(os.path.join(out, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(fn())


if __name__ == "__main__":
    main()
