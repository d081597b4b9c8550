#!/usr/bin/env python3
"""Types into the plug-in's editor inside Ardour 7's GUI, as a user does, through both formats.

For each format: a private HOME whose Ardour config selects the Dummy backend and looks for
plug-ins only there; Ardour's scanner on the built plug-in; a session made by ardour7-lua with
one stereo track holding the plug-in (ardour_gui_session.lua); then Ardour's GUI on a private
Xvfb with openbox as window manager. Through the X server's test extension (xdotool):

- the mixer, then a double-click on the plug-in in the track's strip opens its editor;
- a click on Gain, a click on its value bubble, "30" and Return: Gain must read 30 %, read
  back from the session Ardour saves (Ctrl+S), not from the screen;
- once the bubble has gone, a space bar press must start Ardour's transport (the playhead
  Ardour saves has moved): the keys went back to the host;
- the preset save form, opened from the preset menu, must take a typed name: a preset of
  that name is saved in the private HOME.

Exits 77 (skipped) with a message where Ardour's GUI cannot start here. --runs repeats the
whole for a pass count.
"""

import argparse
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ardour_render  # noqa: E402

SKIPPED = 77

# Places in the editor's full view (1144 x 456 in Ardour's window), from its top-left corner.
GAIN_KNOB = (505, 139)
GAIN_BUBBLE = (506, 83)
GAIN_BUBBLE_BODY = (476, 83)  # beside its text
PRESET_NAME = (530, 16)
SAVE_AS_BUTTON = (404, 57)
SAVE_FORM_OK = (469, 317)
SAVE_FORM_BODY = (572, 285)  # below the preset menu: the menu's closing changes nothing there
BUBBLE_FILL = 0x17212B
EDITOR_WIDTH = 1144
# Places in Ardour's main window (its client area), as a fresh config lays it out.
MIX_BUTTON = (1325, 52)
STRIP_PLUGIN = (339, 186)
EMPTY_MIXER = (700, 500)


class Screen:
    """Reads pixels of the X server's screen through Xlib (a screenshot tool takes seconds on a
    loaded machine; a wait for a paint must look often)."""

    def __init__(self, display):
        self.x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(f":{display}".encode())
        if not self.display:
            raise Skip(f"no connection to the X server :{display}")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def pixel(self, at):
        """0xRRGGBB at a screen position."""
        image = self.x11.XGetImage(self.display, self.root, at[0], at[1], 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        value = self.x11.XGetPixel(image, 0, 0) & 0xFFFFFF
        self.x11.XDestroyImage(image)
        return value

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def tool(*cmd, env, timeout=20):
    """Runs a small X tool; returns its output, or '' when it failed or ran over."""
    try:
        return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=timeout).stdout.strip()
    except (OSError, subprocess.SubprocessError):
        return ""


def stop_processes(procs):
    """Ends the process groups started (each in a session of its own), the last first: asked,
    then killed after 5 s."""
    for p in reversed(procs):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    for p in reversed(procs):
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()


def wait_for(predicate, seconds, step=0.25):
    end = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


class ArdourGui:
    """Xvfb, openbox and Ardour's GUI on one session, each in its own process group."""

    def __init__(self, work, display, plugin_type, plugin_path, ardour_lua):
        self.work, self.type, self.plugin, self.ardour_lua = work, plugin_type, plugin_path, ardour_lua
        self.display = display
        self.procs = []
        self.home = os.path.join(work, "home")
        self.session = os.path.join(work, "session")
        self.logs = os.path.join(work, "logs")

    def env(self, with_display=True):
        env = dict(os.environ)
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
                    "LXVST_PATH": os.path.join(self.home, ".vst"), "VST3_PATH": os.path.join(self.home, ".vst3")})
        env.pop("DISPLAY", None)
        if with_display:
            env["DISPLAY"] = f":{self.display}"
        return env

    def prepare(self):
        shutil.rmtree(self.work, ignore_errors=True)
        for d in (".config/ardour7", ".vst3", ".vst"):
            os.makedirs(os.path.join(self.home, d))
        os.makedirs(self.logs)
        with open(os.path.join(HERE, "ardour_gui_config.xml")) as f:
            config = f.read().replace("@HOME@", self.home)
        with open(os.path.join(self.home, ".config/ardour7/config"), "w") as f:
            f.write(config)
        open(os.path.join(self.home, ".config/ardour7/.a7"), "w").close()  # first-run wizard done

        lib = ardour_render.ardour_lib_dir()
        # Ardour skips a module whose time stamp is newer than its scan: the copies are aged.
        old = time.time() - 60
        if self.type == "VST3":
            dest = os.path.join(self.home, ".vst3", os.path.basename(self.plugin))
            shutil.copytree(self.plugin, dest)
            scanner = [os.path.join(lib, "ardour-vst3-scanner"), "-f", "-q", dest]
            for root, dirs, files in os.walk(dest):
                for name in dirs + files:
                    os.utime(os.path.join(root, name), (old, old))
            os.utime(dest, (old, old))
        else:
            dest = os.path.join(self.home, ".vst", os.path.basename(self.plugin))
            shutil.copy2(self.plugin, dest)
            os.utime(dest, (old, old))
            scanner = [os.path.join(lib, "ardour-vst-scanner"), "-f", "-q", dest]
        self.scanner, self.lib = scanner, lib

    def make_session(self):
        """Scans the plug-in and makes the session. Both load the plug-in, whose X connection
        goes to this test's own server (without DISPLAY, JUCE would open one to :0, to whatever
        server is there and for as long as it is)."""
        env = self.env()
        env["LD_LIBRARY_PATH"] = self.lib
        code, out = ardour_render.run(self.scanner, env, 120, os.path.join(self.logs, "scan.log"))
        if code != 0:
            raise Failure(f"Ardour's scanner refused the plug-in (exit {code}): {out[-400:]}")
        code, out = ardour_render.run([self.ardour_lua, os.path.join(HERE, "ardour_gui_session.lua"), self.session, self.type],
                                      env, 120, os.path.join(self.logs, "session.log"))
        if code != 0 or "saved" not in out:
            raise Failure(f"ardour7-lua could not make the session (exit {code}): {out[-400:]}")

    def spawn(self, cmd, log, env):
        out = open(os.path.join(self.logs, log), "w")
        p = subprocess.Popen(cmd, env=env, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(p)
        return p

    def start_display(self):
        for program in ("Xvfb", "openbox", "ardour", "xdotool", "xwininfo"):
            if not shutil.which(program):
                raise Skip(f"{program} is not installed")
        xvfb = self.spawn(["Xvfb", f":{self.display}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], "xvfb.log",
                          self.env(with_display=False))
        if not wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{self.display}") or xvfb.poll() is not None, 10) or xvfb.poll() is not None:
            raise Skip(f"Xvfb did not start on :{self.display}")

    def start(self):
        env = self.env()
        self.spawn(["openbox"], "wm.log", env)
        time.sleep(0.5)
        env["ARDOUR_TRY_AUTOSTART_ENGINE"] = "1"
        self.ardour = self.spawn(["ardour", "-n", "-a", os.path.join(self.session, "s.ardour")], "ardour.log", env)
        self.main = wait_for(lambda: self.ardour.poll() is not None or self.find_window("^s - Ardour$"), 120)
        if self.ardour.poll() is not None or not self.main:
            with open(os.path.join(self.logs, "ardour.log"), errors="replace") as f:
                tail = f.read()[-600:]
            raise Skip(f"Ardour's GUI did not start (exit {self.ardour.poll()}): {tail}")

    def stop(self):
        stop_processes(self.procs)
        self.procs = []

    # -- X --------------------------------------------------------------------------------
    def x(self, *args):
        return tool(*args, env=self.env())

    def find_window(self, name):
        found = self.x("xdotool", "search", "--onlyvisible", "--name", name).split()
        return found[0] if found else None

    def origin(self, window):
        geometry = self.x("xdotool", "getwindowgeometry", window)
        m = re.search(r"Position: (-?\d+),(-?\d+)", geometry)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def editor_origin(self, plugin_window):
        """The screen position of the plug-in's own window inside Ardour's: the deepest window
        of the editor's width."""
        found = None
        for line in self.x("xwininfo", "-tree", "-id", plugin_window).splitlines():
            m = re.search(r"\):?\s*\(\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
            if m and int(m.group(1)) == EDITOR_WIDTH:
                found = (int(m.group(3)), int(m.group(4)))
        return found

    def click(self, at, repeat=1):
        self.x("xdotool", "mousemove", "--sync", str(at[0]), str(at[1]), "click", "--repeat", str(repeat), "--delay", "80", "1")

    def key(self, *keys):
        self.x("xdotool", "key", "--delay", "60", *keys)

    def type_text(self, text):
        self.x("xdotool", "type", "--delay", "60", text)

    def screenshot(self, name):
        if shutil.which("import"):
            self.x("import", "-window", "root", os.path.join(self.logs, name))

    # -- Ardour's files -------------------------------------------------------------------
    def save_session(self, after):
        """Ctrl+S, then waits for a session file newer than `after`."""
        path = os.path.join(self.session, "s.ardour")
        self.key("ctrl+s")
        return wait_for(lambda: os.path.exists(path) and os.path.getmtime(path) > after, 20)

    def gain(self):
        root = ET.parse(os.path.join(self.session, "s.ardour")).getroot()
        for proc in root.iter("Processor"):
            if "Korvane" in proc.get("name", ""):
                for c in proc.iter("Controllable"):
                    if c.get("name") == "Gain":
                        return float(c.get("value"))
        return None

    def playhead(self, after):
        """The playhead in the editor state Ardour writes beside the session (after it), once
        written whole."""
        path = os.path.join(self.session, "instant.xml")

        def read():
            try:
                if os.path.getmtime(path) <= after:
                    return None
                editor = ET.parse(path).getroot().find(".//Editor")
                return int(editor.get("playhead", "0")) if editor is not None else None
            except (OSError, ET.ParseError, ValueError):
                return None
        return wait_for(read, 10)

    def presets_named(self, name):
        return [os.path.join(r, f) for r, _, files in os.walk(self.home) for f in files if f.startswith(name + ".")]


def run_format(args, plugin_type, plugin_path, display, work):
    """One session: returns a list of failed checks (empty: passed)."""
    gui = ArdourGui(work, display, plugin_type, plugin_path, args.ardour_lua)
    failed = []

    def check(ok, message):
        print(("ok   " if ok else "FAIL ") + f"{plugin_type}: {message}", flush=True)
        if not ok:
            failed.append(message)
        return ok

    try:
        gui.prepare()
        gui.start_display()
        gui.make_session()
        gui.start()
        time.sleep(3)  # Ardour lays its window out after it shows it
        main = gui.origin(gui.main)
        if not check(main is not None, "Ardour's main window is on screen"):
            return failed
        gui.click((main[0] + MIX_BUTTON[0], main[1] + MIX_BUTTON[1]))
        time.sleep(2)
        plugin_window = None
        for _ in range(3):
            gui.click((main[0] + STRIP_PLUGIN[0], main[1] + STRIP_PLUGIN[1]), repeat=2)
            plugin_window = wait_for(lambda: gui.find_window("Korvane"), 15)
            if plugin_window:
                break
        if not check(plugin_window is not None, "a double-click on the plug-in in the mixer strip opens its window"):
            gui.screenshot("no-editor.png")
            return failed
        editor = wait_for(lambda: gui.editor_origin(plugin_window), 15)
        if not check(editor is not None, "the editor's window sits in Ardour's plug-in window"):
            return failed
        time.sleep(2)  # the editor's first paint
        at = lambda p: (editor[0] + p[0], editor[1] + p[1])  # noqa: E731

        # The value bubble's field takes "30". Every wait looks at the screen: a loaded machine
        # paints seconds late, never sooner.
        screen = gui.screen = Screen(display)
        gui.click(at(GAIN_KNOB))
        bubble = wait_for(lambda: screen.pixel(at(GAIN_BUBBLE_BODY)) == BUBBLE_FILL, 20, 0.05)
        if not check(bubble, "a click on Gain shows its value bubble"):
            gui.screenshot("no-bubble.png")
            return failed
        # The field shows the value selected: the bubble's middle row changes.
        row = [at((GAIN_BUBBLE[0] + dx, GAIN_BUBBLE[1])) for dx in range(-24, 25, 4)]
        shown = [screen.pixel(p) for p in row]
        gui.click(at(GAIN_BUBBLE))
        check(wait_for(lambda: [screen.pixel(p) for p in row] != shown, 10, 0.05), "a click on the bubble opens its field")
        time.sleep(0.3)
        gui.type_text("30")
        gui.screenshot("typed.png")
        gui.key("Return")
        # The bubble goes 2 s after the edit; then the keys are the host's.
        time.sleep(3)
        before = time.time()
        gui.key("space")
        time.sleep(1.5)
        saved = gui.save_session(before)
        check(saved, "Ctrl+S, pressed over the plug-in's window, saves the session")
        if not saved:
            # The keys stayed with the plug-in: Ardour's own window saves, for the checks below.
            gui.click((main[0] + EMPTY_MIXER[0], main[1] + EMPTY_MIXER[1]))
            time.sleep(0.5)
            saved = gui.save_session(before)
        gain = gui.gain() if saved else None
        check(gain is not None and abs(gain - 0.30) < 0.005, f"Gain reads 30 % after typing 30 into its bubble (saved value {gain})")
        playhead = gui.playhead(before) if saved else None
        check(playhead is not None and playhead > 0, f"the space bar, pressed after the bubble closed, started the transport (playhead {playhead})")
        gui.key("space")  # stops it again

        # The preset save form takes a typed name. Opening it is a menu's business, not the
        # keyboard's: a menu that a loaded machine missed is opened once more.
        def pixels(centre):
            return [screen.pixel(at((centre[0] + dx, centre[1]))) for dx in range(-40, 41, 8)]

        form = False
        for attempt in range(2):
            if attempt:
                gui.key("Escape")
                time.sleep(1)
            menu_before = pixels(SAVE_AS_BUTTON)
            gui.click(at(PRESET_NAME))
            if not wait_for(lambda: pixels(SAVE_AS_BUTTON) != menu_before, 20, 0.1):
                continue
            time.sleep(0.5)
            form_before = pixels(SAVE_FORM_BODY)
            gui.click(at(SAVE_AS_BUTTON))
            form = wait_for(lambda: pixels(SAVE_FORM_BODY) != form_before, 20, 0.1)
            if form:
                break
        check(form, "the preset menu opens the save form")
        time.sleep(0.5)
        gui.key("ctrl+a")
        gui.type_text("Riff")
        time.sleep(0.3)
        gui.screenshot("named.png")
        gui.click(at(SAVE_FORM_OK))
        presets = wait_for(lambda: gui.presets_named("Riff"), 10)
        check(bool(presets), f"the save form took the typed name: a preset named Riff ({presets})")
        if failed:
            gui.screenshot("failed.png")
        return failed
    finally:
        if getattr(gui, "screen", None) is not None:
            gui.screen.close()
        gui.stop()


def parse_args(description, extra=None):
    """The options of the Ardour GUI scripts: the host, the two plug-ins, a work folder, the
    display; `extra` adds a script's own. Returns the options, the plug-in of each format
    (a VST3 named by its module file is taken as its bundle) and the display to use, or None
    when the host is not here."""
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("--ardour-lua", required=True)
    ap.add_argument("--vst3", required=True, help="the VST3 module file (inside its bundle) or the bundle")
    ap.add_argument("--vst2", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--display", type=int, default=0, help="the Xvfb display number; 0: the first free one from 120")
    ap.add_argument("--formats", default="VST3,LXVST")
    if extra:
        extra(ap)
    args = ap.parse_args()

    if not shutil.which(args.ardour_lua) and not os.access(args.ardour_lua, os.X_OK):
        print(f"SKIP: {args.ardour_lua} is not here")
        return None
    vst3 = os.path.abspath(args.vst3)
    while vst3 != "/" and not vst3.endswith(".vst3"):
        vst3 = os.path.dirname(vst3)
    plugins = {"VST3": vst3, "LXVST": os.path.abspath(args.vst2)}

    display = args.display
    if display == 0:
        display = next((d for d in range(120, 200) if not os.path.exists(f"/tmp/.X{d}-lock")), 199)
    return args, plugins, display


def run_checked(run, args, plugin_type, plugin_path, display, work):
    """One format's run: the failed checks, or None where the host cannot run here (said)."""
    try:
        return run(args, plugin_type, plugin_path, display, work)
    except Skip as e:
        print(f"SKIP: {e}")
        return None
    except Failure as e:
        print(f"FAIL {plugin_type}: {e}", flush=True)
        return [str(e)]


def main():
    parsed = parse_args(__doc__, lambda ap: ap.add_argument("--runs", type=int, default=1))
    if parsed is None:
        return SKIPPED
    args, plugins, display = parsed

    passes = {t: 0 for t in args.formats.split(",")}
    for run in range(args.runs):
        for plugin_type in passes:
            failed = run_checked(run_format, args, plugin_type, plugins[plugin_type], display,
                                 os.path.join(args.work, f"{plugin_type}-{run}"))
            if failed is None:
                return SKIPPED
            if not failed:
                passes[plugin_type] += 1
                shutil.rmtree(os.path.join(args.work, f"{plugin_type}-{run}"), ignore_errors=True)
    print("passed: " + ", ".join(f"{t} {n}/{args.runs}" for t, n in passes.items()), flush=True)
    return 0 if all(n == args.runs for n in passes.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
