#!/usr/bin/env python3
"""The keys in Qtractor (Debian's qtractor, VST2 only), as a user meets them, by hand: not part
of the suite (Qtractor's GUI is driven by screen positions of its dialogs, and its plug-in scan
runs in a helper process that blacklists a module for good after one failure).

A private HOME whose Qtractor config looks for VST2 modules only in a copy of the built one; a
JACK server of its own (dummy driver); where /dev/snd/seq is absent, a stand-in for ALSA's
sequencer preloaded into Qtractor (alsa_seq_stub.c, built here with cc); Xvfb with openbox.
Then, through the X server's test extension (xdotool):

- Track > Add Track, an audio track whose plug-in list gets the module: Qtractor opens its editor;
- a click on Gain: the X focus must leave the editor's window (Qtractor's own window gets it);
- Return, then Tab and Return: the switches must not change (the screen around them);
- the preset menu's magnifier, then "fuz" typed without a click into the field: the field and
  the result list must change on screen, Down then Return must load a preset (the name in the
  preset bar changes), Escape must close the window.

Prints one line per check and "N passed, M failed"; exits 77 when something it needs is
missing. Usage: qtractor_keys.py --vst2 build/.../libKorvane-Grindstone.so [--work DIR]
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from ardour_gui import Screen, Skip, stop_processes, wait_for  # noqa: E402

SKIPPED = 77

# Screen places of Qtractor's menu and dialogs as openbox places them on a fresh 1920x1080
# screen with a fresh config.
TRACK_MENU = (546, 171)
ADD_TRACK_ITEM = (589, 192)
AUDIO_RADIO = (774, 541)
PLUGINS_TAB = (835, 410)
ADD_PLUGIN_BUTTON = (1130, 445)
TYPE_BOX = (1204, 421)
VST2_ITEM = (1190, 466)  # in the type box's list, which opens on "LADSPA"
FIRST_PLUGIN_ROW = (816, 462)
SELECTOR_OK = (1119, 644)
# Places in the editor (1144 x 456), from its top-left corner.
GAIN_KNOB = (505, 139)
PRESET_NAME = (530, 16)
MAGNIFIER = (488, 58)
SWITCHES = (600, 60, 540, 280)  # x, y, w, h: Bright, High pass, Low pass and their lamps
SEARCH_FIELD = (280, 48, 580, 26)
SEARCH_LIST = (280, 84, 580, 80)


class X(Screen):
    """The screen's pixels (see ardour_gui.Screen) and which window holds the X focus."""

    def __init__(self, display):
        super().__init__(display)
        self.x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]

    def focus(self):
        w, r = ctypes.c_ulong(), ctypes.c_int()
        self.x11.XGetInputFocus(self.display, ctypes.byref(w), ctypes.byref(r))
        return w.value

    def area(self, x, y, w, h):
        """The pixels of a screen area, every second one each way."""
        image = self.x11.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, 2)
        try:
            return [self.x11.XGetPixel(image, i, j) for j in range(0, h, 2) for i in range(0, w, 2)]
        finally:
            self.x11.XDestroyImage(image)


class Qtractor:
    def __init__(self, work, display, plugin):
        self.work, self.display, self.plugin = work, display, plugin
        self.home = os.path.join(work, "home")
        self.procs = []

    def env(self):
        env = dict(os.environ, HOME=self.home, DISPLAY=f":{self.display}", JACK_DEFAULT_SERVER=f"kg{self.display}")
        env.pop("XDG_CONFIG_HOME", None)
        return env

    def spawn(self, cmd, log, env):
        out = open(os.path.join(self.work, log), "w")
        p = subprocess.Popen(cmd, env=env, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True,
                             cwd=self.work)  # Qtractor saves its auto-save session there
        self.procs.append(p)
        return p

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True, timeout=20).stdout.strip()

    def click(self, at):
        self.xdo("mousemove", "--sync", str(at[0]), str(at[1]), "click", "1")

    def start(self):
        for program in ("qtractor", "jackd", "Xvfb", "openbox", "xdotool", "xwininfo", "cc"):
            if not shutil.which(program):
                raise Skip(f"{program} is not installed")
        shutil.rmtree(self.work, ignore_errors=True)
        vst = os.path.join(self.home, "vst")
        config = os.path.join(self.home, ".config", "rncbc.org")
        os.makedirs(vst)
        os.makedirs(config)
        shutil.copy2(self.plugin, os.path.join(vst, os.path.basename(self.plugin)))
        with open(os.path.join(config, "Qtractor.conf"), "w") as f:
            f.write(f"[Plugins]\nVst2Paths={vst}\nOpenEditor=true\n")
        env = self.env()
        if not os.path.exists("/dev/snd/seq"):
            stub = os.path.join(self.work, "alsa_seq_stub.so")
            subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", stub, os.path.join(HERE, "alsa_seq_stub.c")], check=True)
            env["LD_PRELOAD"] = stub
        self.spawn(["Xvfb", f":{self.display}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], "xvfb.log", env)
        if not wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{self.display}"), 10):
            raise Skip("Xvfb did not start")
        self.spawn(["openbox"], "wm.log", env)
        self.spawn(["jackd", "-n", f"kg{self.display}", "-d", "dummy", "-r", "48000", "-p", "1024"], "jack.log", env)
        time.sleep(2)
        self.spawn(["qtractor"], "qtractor.log", env)
        self.main = wait_for(lambda: self.xdo("search", "--onlyvisible", "--class", "qtractor"), 60)
        if not self.main:
            raise Skip("Qtractor's window did not show")
        time.sleep(3)

    def add_plugin_track(self):
        for place, pause in ((TRACK_MENU, 1), (ADD_TRACK_ITEM, 2), (AUDIO_RADIO, 0.5), (PLUGINS_TAB, 1),
                             (ADD_PLUGIN_BUTTON, 4), (TYPE_BOX, 1), (VST2_ITEM, 20), (FIRST_PLUGIN_ROW, 0.5), (SELECTOR_OK, 0)):
            self.click(place)
            time.sleep(pause)
        window = wait_for(lambda: self.xdo("search", "--onlyvisible", "--name", "Korvane-Grindstone - "), 30)
        if not window:
            return None
        time.sleep(3)
        tree = subprocess.run(["xwininfo", "-tree", "-id", window.split()[0]], env=self.env(), capture_output=True, text=True).stdout
        for line in tree.splitlines():
            if "1144x456+0+0" in line and "Qtractor" not in line:
                parts = line.split()
                return int(parts[0], 16), tuple(int(v) for v in parts[-1].lstrip("+").split("+"))
        return None

    def stop(self):
        stop_processes(self.procs)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vst2", required=True)
    parser.add_argument("--work", default="/tmp/kg-qtractor")
    parser.add_argument("--display", type=int, default=93)
    args = parser.parse_args()

    q = Qtractor(args.work, args.display, args.vst2)
    results = []

    def check(ok, message):
        print(("ok   " if ok else "FAIL ") + message, flush=True)
        results.append(ok)

    try:
        q.start()
        x = X(args.display)
        found = q.add_plugin_track()
        check(found is not None, "Qtractor opens the plug-in's editor on a new track")
        if found is None:
            return 1
        editor_window, (ex, ey) = found
        at = lambda p: (ex + p[0], ey + p[1])  # noqa: E731
        box = lambda r: x.area(ex + r[0], ey + r[1], r[2], r[3])  # noqa: E731

        before = box(SWITCHES)
        q.click(at(GAIN_KNOB))
        time.sleep(1.5)
        check(x.focus() != editor_window, f"after a click on Gain the X focus left the editor's window ({x.focus():#x})")
        q.xdo("key", "Return")
        time.sleep(0.5)
        q.xdo("key", "Tab", "Return")
        time.sleep(1)
        check(box(SWITCHES) == before, "Return, then Tab and Return, changed no switch")
        q.xdo("key", "Escape")  # whatever a stray key opened
        time.sleep(2.5)  # the value bubble goes

        name = x.area(ex + 330, ey + 4, 400, 24)  # the preset bar, which the search window covers
        q.click(at(PRESET_NAME))
        time.sleep(1.2)
        field, results_list = box(SEARCH_FIELD), box(SEARCH_LIST)
        q.click(at(MAGNIFIER))
        time.sleep(1.5)
        empty_field, empty_list = box(SEARCH_FIELD), box(SEARCH_LIST)
        check(empty_field != field, "the magnifier opens the search window")
        q.xdo("type", "--delay", "80", "fuz")
        time.sleep(1)
        check(box(SEARCH_FIELD) != empty_field, "\"fuz\" typed without a click shows in the field")
        check(box(SEARCH_LIST) != empty_list, "the results list shows what \"fuz\" found")
        q.xdo("key", "Down")
        time.sleep(0.3)
        q.xdo("key", "Return")
        time.sleep(1.5)
        q.xdo("key", "Escape")
        time.sleep(1)
        check(box(SEARCH_FIELD) != empty_field, "Escape closes the search window")
        check(x.area(ex + 330, ey + 4, 400, 24) != name, "Down then Return loaded a preset (the preset bar changed)")
        check(x.focus() != editor_window, "after Escape the X focus left the editor's window")
    except Skip as e:
        print(f"skipped: {e}")
        return SKIPPED
    finally:
        q.stop()
    passed = sum(1 for r in results if r)
    print(f"{passed} passed, {len(results) - passed} failed")
    return 0 if passed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
