"""Filled outlines for icons and glyphs, built from a few primitives.

A shape is a list of contours; a contour is a start point and segments ("L", p) or
("C", c1, c2, p). Solid parts run one way and holes the other, so a shape fills correctly under
the non-zero rule (fonts and JUCE's paths use it): overlapping solids merge, and a hole cuts
only the solid it sits in. Coordinates are SVG's (y down).
"""
import math

KAPPA = 0.5522847498


def _fmt(v):
    text = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


class Contour:
    def __init__(self, start):
        self.start = start
        self.segments = []

    def line(self, p):
        self.segments.append(("L", p))
        return self

    def cubic(self, c1, c2, p):
        self.segments.append(("C", c1, c2, p))
        return self

    def end(self):
        return self.segments[-1][-1] if self.segments else self.start

    def arc(self, cx, cy, r, a0, a1):
        """Continues with a circular arc from angle a0 to a1 (degrees, clockwise on screen)."""
        steps = max(1, int(math.ceil(abs(a1 - a0) / 90.0 - 1e-9)))
        delta = math.radians((a1 - a0) / steps)
        k = 4.0 / 3.0 * math.tan(delta / 4.0)
        a = math.radians(a0)
        for _ in range(steps):
            b = a + delta
            p0 = (cx + r * math.cos(a), cy + r * math.sin(a))
            p3 = (cx + r * math.cos(b), cy + r * math.sin(b))
            c1 = (p0[0] - k * r * math.sin(a), p0[1] + k * r * math.cos(a))
            c2 = (p3[0] + k * r * math.sin(b), p3[1] - k * r * math.cos(b))
            self.cubic(c1, c2, p3)
            a = b
        return self

    def area(self):
        """Signed area of the control polygon (its sign gives the direction)."""
        pts = [self.start] + [s[-1] for s in self.segments]
        return 0.5 * sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
                         for i in range(len(pts)))

    def reversed(self):
        points = [self.start] + [s[-1] for s in self.segments]
        out = Contour(points[-1])
        for i in range(len(self.segments) - 1, -1, -1):
            seg = self.segments[i]
            if seg[0] == "L":
                out.line(points[i])
            else:
                out.cubic(seg[2], seg[1], points[i])
        return out

    def oriented(self, solid):
        return self if (self.area() > 0) == solid else self.reversed()

    def transformed(self, fn):
        out = Contour(fn(self.start))
        for seg in self.segments:
            out.segments.append((seg[0],) + tuple(fn(p) for p in seg[1:]))
        return out

    def d(self):
        parts = [f"M{_fmt(self.start[0])} {_fmt(self.start[1])}"]
        for seg in self.segments:
            if seg[0] == "L":
                parts.append(f"L{_fmt(seg[1][0])} {_fmt(seg[1][1])}")
            else:
                parts.append("C" + " ".join(f"{_fmt(p[0])} {_fmt(p[1])}" for p in seg[1:]))
        return "".join(parts) + "Z"


class Shape:
    """Solid contours and holes, in drawing order."""

    def __init__(self):
        self.contours = []

    def add(self, contours, solid=True):
        for c in contours if isinstance(contours, list) else [contours]:
            self.contours.append(c.oriented(solid))
        return self

    def cut(self, contours):
        return self.add(contours, solid=False)

    def union(self, other):
        self.contours.extend(other.contours)
        return self

    def transformed(self, fn):
        out = Shape()
        out.contours = [c.transformed(fn) for c in self.contours]
        return out

    def d(self):
        return "".join(c.d() for c in self.contours)


def circle(cx, cy, r):
    c = Contour((cx + r, cy))
    return c.arc(cx, cy, r, 0, 360)


def polygon(points):
    c = Contour(points[0])
    for p in points[1:]:
        c.line(p)
    return c


def rect(x, y, w, h):
    return polygon([(x, y), (x + w, y), (x + w, y + h), (x, y + h)])


def round_rect(x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    c = Contour((x + r, y))
    c.line((x + w - r, y)).arc(x + w - r, y + r, r, -90, 0)
    c.line((x + w, y + h - r)).arc(x + w - r, y + h - r, r, 0, 90)
    c.line((x + r, y + h)).arc(x + r, y + h - r, r, 90, 180)
    c.line((x, y + r)).arc(x + r, y + r, r, 180, 270)
    return c


def stroke_line(x1, y1, x2, y2, w, round_caps=True):
    """A straight stroke of width w as an outline, with round or square (butt) ends."""
    a = math.degrees(math.atan2(y2 - y1, x2 - x1))
    r = w / 2
    nx, ny = -math.sin(math.radians(a)) * r, math.cos(math.radians(a)) * r
    c = Contour((x1 - nx, y1 - ny))
    c.line((x2 - nx, y2 - ny))
    if round_caps:
        c.arc(x2, y2, r, a - 90, a + 90)
    else:
        c.line((x2 + nx, y2 + ny))
    c.line((x1 + nx, y1 + ny))
    if round_caps:
        c.arc(x1, y1, r, a + 90, a + 270)
    return c


def stroke_polyline(points, w):
    return [stroke_line(*points[i], *points[i + 1], w) for i in range(len(points) - 1)]


def stroke_arc(cx, cy, r, a0, a1, w, round_caps=True):
    """A circular stroke from angle a0 to a1 (a0 < a1, degrees clockwise on screen)."""
    h = w / 2
    c = Contour((cx + (r + h) * math.cos(math.radians(a0)), cy + (r + h) * math.sin(math.radians(a0))))
    c.arc(cx, cy, r + h, a0, a1)
    ex, ey = cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1))
    if round_caps:
        c.arc(ex, ey, h, a1, a1 + 180)
    else:
        c.line((cx + (r - h) * math.cos(math.radians(a1)), cy + (r - h) * math.sin(math.radians(a1))))
    c.arc(cx, cy, r - h, a1, a0)
    sx, sy = cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0))
    if round_caps:
        c.arc(sx, sy, h, a0 + 180, a0 + 360)
    return c


def ring(cx, cy, r, w):
    """A circle's outline of width w as a solid and its hole."""
    return Shape().add(circle(cx, cy, r + w / 2)).cut(circle(cx, cy, r - w / 2))


def arrow_head(tip, angle, length, width):
    """A filled triangle pointing at angle (degrees, screen) with its point at tip."""
    a = math.radians(angle)
    bx, by = tip[0] - length * math.cos(a), tip[1] - length * math.sin(a)
    nx, ny = -math.sin(a) * width / 2, math.cos(a) * width / 2
    return polygon([tip, (bx + nx, by + ny), (bx - nx, by - ny)])


def svg_document(view_w, view_h, layers, view_text=None):
    """An SVG document of filled paths; layers are (shape, fill colour or None for black,
    opacity or None)."""
    box = view_text or f"0 0 {_fmt(view_w)} {_fmt(view_h)}"
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{_fmt(view_w)}" height="{_fmt(view_h)}" viewBox="{box}">']
    for shape, fill, opacity in layers:
        attrs = f' fill="{fill or "#000000"}"'
        if opacity is not None:
            attrs += f' fill-opacity="{_fmt(opacity)}"'
        lines.append(f'  <path{attrs} d="{shape.d()}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"
