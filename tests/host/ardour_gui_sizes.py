#!/usr/bin/env python3
"""Switches the plug-in's editor between its views and scales inside Ardour 7's GUI, through both
formats, and measures Ardour's plug-in window with xwininfo after each change.

Ardour, its session and display are set up as for ardour_gui.py. In the mixer a double-click on
the plug-in opens its window; then, with the X server's test extension (xdotool), the toolbar's
view switch and scale menu are clicked: compact view, 75 %, 125 %, 100 %, 75 %, the About box
over the compact view, the full view, the About box over the full view. After each step the
plug-in's own window must have the editor's size (the full view 1144 x 456, the compact view
1330 x 334 times the scale; the VST2 wrapper's window may be two pixels larger) and Ardour's window
must be that size plus its own bar, as in the full view: no band beside or under the editor.
The About box opens inside the editor and changes no size.

Prints each window size as it goes. Exits 77 (skipped) where Ardour's GUI cannot start here.
"""

import math
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ardour_gui  # noqa: E402
from ardour_gui import ArdourGui, SKIPPED, wait_for  # noqa: E402

FULL = (1144, 456)
COMPACT = (1330, 334)
# Places in the editor's unscaled layout, from its top-left corner: the main menu button and its
# "About..." row, and a place beside the About box (a click there closes it 2 s after it opened).
MAIN_MENU = (33, 16)
ABOUT_ROW = (46, 121)
BESIDE_ABOUT = (30, 150)


def toolbar_gap_start(width):
    """Where the toolbar's right-hand button group starts, for an editor `width` wide: the
    toolbar spans width - 110 from x 15, with the preset bar (at most 460) centred in it."""
    inner = width - 110
    bar = min(460, 2 * min(inner // 2 - 276, inner - inner // 2 - 92))
    left = (inner - bar) // 2
    return 15 + left + bar + (inner - left - bar - 92) // 2


def view_switch(width, compact):
    return (toolbar_gap_start(width) + (27.5 if compact else 73.5), 16)


def scale_button(width):
    return (toolbar_gap_start(width) + 73.5, 16)


def scale_row(width, n):
    """The scale menu's row for the n-th offered scale (75, 100, 125, 150 %)."""
    x, y = scale_button(width)
    return (x + 13, y + 39 + 22 * n)


def scaled(size, scale):
    return (math.ceil(size[0] * scale), math.ceil(size[1] * scale))


def near(size, wanted):
    """The VST2 wrapper rounds a scaled editor's window up by up to two pixels more."""
    return size is not None and all(0 <= a - b <= 2 for a, b in zip(size, wanted))


class Window:
    def __init__(self, gui, window):
        self.gui, self.window = gui, window

    def outer(self):
        out = self.gui.x("xwininfo", "-id", self.window)
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))  # noqa: E731
        return get("Width"), get("Height")

    def editor(self):
        """The deepest window inside Ardour's: the plug-in's own; (x, y, width, height)."""
        best = None
        for line in self.gui.x("xwininfo", "-tree", "-id", self.window).splitlines():
            m = re.search(r"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
            if m and int(m.group(1)) > 10:
                depth = len(line) - len(line.lstrip())
                if best is None or depth >= best[0]:
                    best = (depth, int(m.group(3)), int(m.group(4)), int(m.group(1)), int(m.group(2)))
        return best[1:] if best else None


def run_format(args, plugin_type, plugin_path, display, work):
    """One session: returns a list of failed checks (empty: passed)."""
    gui = ArdourGui(work, display, plugin_type, plugin_path, args.ardour_lua)
    failed = []
    state = {"scale": 1.0, "width": FULL[0]}

    def check(ok, message):
        print(("ok   " if ok else "FAIL ") + f"{plugin_type}: {message}", flush=True)
        if not ok:
            failed.append(message)
        return ok

    def click(window, layout_point, wait=0.0):
        """A click at a point of the editor's unscaled layout: a move, a second move (a menu
        highlights a row only once the pointer moves over it), then the click."""
        e = window.editor()
        s = state["scale"]
        at = (e[0] + round(layout_point[0] * s), e[1] + round(layout_point[1] * s))
        for dx in (0, 1):
            gui.x("xdotool", "mousemove", "--sync", str(at[0] + dx), str(at[1]))
            time.sleep(0.3)
        gui.x("xdotool", "click", "1")
        time.sleep(wait)

    def measured(window, what, editor_size, bar):
        """Waits for the editor's size, then checks it and Ardour's window around it."""
        wait_for(lambda: near((window.editor() or (0, 0, 0, 0))[2:], editor_size), 10)
        time.sleep(1.0)
        outer, editor = window.outer(), window.editor()[2:]
        print(f"     {plugin_type}: {what}: window {outer[0]}x{outer[1]}, editor {editor[0]}x{editor[1]}", flush=True)
        check(near(editor, editor_size), f"{what}: the editor is {editor_size[0]}x{editor_size[1]} ({editor[0]}x{editor[1]})")
        if bar is not None:
            check(outer == (editor[0], editor[1] + bar), f"{what}: Ardour's window fits the editor ({outer[0]}x{outer[1]})")
        return outer

    def set_scale(window, n, scale):
        click(window, scale_button(COMPACT[0]), 1.0)
        click(window, scale_row(COMPACT[0], n))
        state["scale"] = scale

    try:
        gui.prepare()
        gui.start_display()
        gui.make_session()
        gui.start()
        time.sleep(3)
        main = gui.origin(gui.main)
        if not check(main is not None, "Ardour's main window is on screen"):
            return failed
        gui.click((main[0] + ardour_gui.MIX_BUTTON[0], main[1] + ardour_gui.MIX_BUTTON[1]))
        time.sleep(2)
        found = None
        for _ in range(3):
            gui.click((main[0] + ardour_gui.STRIP_PLUGIN[0], main[1] + ardour_gui.STRIP_PLUGIN[1]), repeat=2)
            found = wait_for(lambda: gui.find_window("Korvane"), 15)
            if found:
                break
        if not check(found is not None, "a double-click on the plug-in in the mixer strip opens its window"):
            return failed
        window = Window(gui, found)
        if not check(wait_for(window.editor, 15) is not None, "the editor's window sits in Ardour's plug-in window"):
            return failed

        # Ardour's own bar above the editor, as the full view shows it.
        outer = measured(window, "full view", FULL, None)
        bar = outer[1] - window.editor()[3]

        click(window, view_switch(FULL[0], False))
        measured(window, "compact view, 100 %", COMPACT, bar)
        for n, scale in ((0, 0.75), (2, 1.25), (1, 1.0), (0, 0.75)):
            set_scale(window, n, scale)
            measured(window, f"compact view, {round(scale * 100)} %", scaled(COMPACT, scale), bar)

        click(window, MAIN_MENU, 1.5)
        click(window, ABOUT_ROW)
        measured(window, "About box over the compact view at 75 %", scaled(COMPACT, 0.75), bar)
        time.sleep(2)
        click(window, BESIDE_ABOUT)
        measured(window, "About box closed", scaled(COMPACT, 0.75), bar)

        click(window, view_switch(COMPACT[0], True))
        state["scale"] = 1.0
        measured(window, "full view after the compact view at 75 %", FULL, bar)
        click(window, MAIN_MENU, 1.5)
        click(window, ABOUT_ROW)
        measured(window, "About box over the full view", FULL, bar)
        if failed:
            gui.screenshot("failed.png")
        return failed
    finally:
        gui.stop()


def main():
    parsed = ardour_gui.parse_args(__doc__)
    if parsed is None:
        return SKIPPED
    args, plugins, display = parsed

    failures = 0
    for plugin_type in args.formats.split(","):
        failed = ardour_gui.run_checked(run_format, args, plugin_type, plugins[plugin_type], display,
                                        os.path.join(args.work, plugin_type))
        if failed is None:
            return SKIPPED
        failures += len(failed)
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
