#!/usr/bin/env python3
"""What the standalone application costs per state of its editor, on a machine without a GPU.

Each state starts the built standalone under an Xvfb of its own (Mesa's llvmpipe for any
OpenGL), with a fresh home folder, drives it there, and reads its threads' CPU time from
/proc/PID/task/*/schedstat over a window of seconds. Frames are counted as wake-ups of the render threads (voluntary
context switches of the "Renderer" thread, the software render manager's, and CPU time of JUCE's
"OpenGL Renderer" thread where the application still has one).

    editor_cpu.py --app build-test/Grindstone_artefacts/Release/Standalone/Korvane-Grindstone \
                  [--seconds 10] [--states full100,compact150,...] [--screens DIR] [--label after]

States: fullNNN and compactNNN, the view at NNN % (full100, compact75, ...; no audio device),
silence (a JACK dummy server's silent inputs through the processor, full view), unmapped (window
unmapped),
collapsed (control panel collapsed with a click on its tab), tone (a steady 1 kHz tone from a JACK
dummy server through the processor, full view), noglx (an Xvfb without GLX, full view).
Targets: silence <= 2 % of a core; unmapped and collapsed <= 1 % with no frame; tone <= 25 %.
Not a test: it prints a table (and JSON with --json).

The view states edit view_mode and view_scale (compact) or global_scale (full) in the settings
file and drop the saved plug-in state (which would set the view again). The tone state fails unless the tone client's
port reaches one of the application's inputs.
"""
import argparse
import ctypes
import json
import os
import pathlib
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TITLE = "Korvane-Grindstone"


def free_display():
    for n in range(400 + os.getpid() % 200, 1000):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise RuntimeError("no free display number")


def start_xvfb(glx=True):
    n = free_display()
    args = ["Xvfb", f":{n}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"]
    if not glx:
        args += ["-extension", "GLX"]
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists(f"/tmp/.X11-unix/X{n}"):
            time.sleep(0.3)
            return proc, f":{n}"
        time.sleep(0.05)
    proc.kill()
    raise RuntimeError("Xvfb did not start")


def window_ids(env):
    out = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
    return re.findall(r'^\s+(0x[0-9a-f]+) "' + re.escape(TITLE) + r'"', out, re.MULTILINE)


def process_ticks(pid):
    """utime + stime of the whole process from /proc/PID/stat, in clock ticks."""
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def threads(pid):
    """name -> list of (CPU time in ns, voluntary switches) for each thread. The time is the
    scheduler's own account (schedstat), exact to the nanosecond: an idle editor uses a few
    clock ticks in ten seconds, too few for utime and stime to tell states apart."""
    result = {}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            ns = int((task / "schedstat").read_text().split()[0])
            switches = int(re.search(r"voluntary_ctxt_switches:\s+(\d+)", (task / "status").read_text()).group(1))
            result.setdefault(name, []).append((ns, switches))
        except (OSError, AttributeError):
            pass
    return result


def thread_totals(snapshot, name):
    rows = snapshot.get(name, [])
    return sum(r[0] for r in rows), sum(r[1] for r in rows)


def grab_png(display, path):
    """The root window of `display` as a PNG, through Xlib (no screenshot tool needed)."""
    xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.c_void_p
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                               ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XGetPixel.restype = ctypes.c_ulong
    xlib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = xlib.XOpenDisplay(display.encode())
    if not d:
        return False
    root = xlib.XDefaultRootWindow(d)
    ids = window_ids(dict(os.environ, DISPLAY=display))
    x = y = 0
    w, h = 1920, 1080
    if ids:
        info = subprocess.run(["xwininfo", "-id", ids[0]], env=dict(os.environ, DISPLAY=display),
                              capture_output=True, text=True).stdout
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        w = int(re.search(r"Width: (\d+)", info).group(1))
        h = int(re.search(r"Height: (\d+)", info).group(1))
        x, y = max(0, x), max(0, y)
        w, h = min(w, 1920 - x), min(h, 1080 - y)
    img = xlib.XGetImage(d, root, x, y, w, h, 0xFFFFFFFF, 2)
    if not img:
        xlib.XCloseDisplay(d)
        return False
    # XImage: width, height, xoffset, format, data pointer, ... bytes_per_line at a fixed offset.
    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
    xi = ctypes.cast(img, ctypes.POINTER(XImage)).contents
    raw = ctypes.string_at(xi.data, xi.bytes_per_line * h)
    rows = []
    for row in range(h):
        line = raw[row * xi.bytes_per_line: row * xi.bytes_per_line + w * 4]
        px = bytearray(w * 3)
        px[0::3] = line[2::4]
        px[1::3] = line[1::4]
        px[2::3] = line[0::4]
        rows.append(b"\x00" + bytes(px))
    xlib.XCloseDisplay(d)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    pathlib.Path(path).write_bytes(png)
    return True


def settings_files(home):
    return [p for p in home.rglob("*") if p.is_file() and p.suffix in (".settings", ".xml", "") and p.stat().st_size > 0]


def seed_home(app, display, home):
    """A first run creates the settings files; returns them."""
    env = dict(os.environ, HOME=str(home), DISPLAY=display)
    env.pop("XDG_CONFIG_HOME", None)
    proc = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 60
    while time.time() < deadline and not window_ids(env) and proc.poll() is None:
        time.sleep(0.2)
    time.sleep(2)
    proc.send_signal(signal.SIGINT)
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def set_view(home, mode, scale):
    for p in home.rglob("*"):
        if not p.is_file():
            continue
        try:
            text = p.read_text(encoding="utf-8")
        except (UnicodeDecodeError, OSError):
            continue
        changed = False
        if 'view_mode="' in text:
            text = re.sub(r'view_mode="[^"]*"', f'view_mode="{mode}"', text)
            # The compact view has a scale of its own; the full view follows the global scale.
            if mode == 1:
                text = re.sub(r'view_scale="[^"]*"', f'view_scale="{scale}"', text)
            else:
                text = re.sub(r' global_scale="[^"]*"', "", text)
                text = text.replace("<GlobalSettings ", f'<GlobalSettings global_scale="{scale}" ', 1)
            changed = True
        # The standalone's saved plug-in state carries its own view, restored over the
        # settings: without it the application starts in the view the settings name.
        if 'name="filterState"' in text:
            text = re.sub(r'<VALUE name="filterState"[^>]*/>', "", text)
            changed = True
        if changed:
            p.write_text(text, encoding="utf-8")


def plant_jack_setup(home):
    """The standalone's audio setup: JACK, the dummy server's system ports."""
    for p in home.rglob("*.settings"):
        text = p.read_text(encoding="utf-8")
        if "<PROPERTIES>" not in text:
            continue
        setup = ('<VALUE name="audioSetup"><DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" '
                 'audioInputDeviceName="system" audioDeviceRate="48000.0" audioDeviceBufferSize="512"/></VALUE>')
        text = re.sub(r'<VALUE name="audioSetup">.*?</VALUE>', "", text, flags=re.S)
        text = text.replace("</PROPERTIES>", setup + "\n</PROPERTIES>")
        p.write_text(text, encoding="utf-8")


def measure(app, state, seconds, screens, label):
    glx = state != "noglx"
    xvfb, display = start_xvfb(glx)
    home = pathlib.Path(tempfile.mkdtemp(prefix="kg_cpu_home_"))
    jack = []
    proc = None
    try:
        env = dict(os.environ, HOME=str(home), DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", GALLIUM_DRIVER="llvmpipe")
        env.pop("XDG_CONFIG_HOME", None)
        seed_home(app, display, home)
        mode = 1 if state.startswith("compact") else 0
        digits = re.search(r"(\d+)$", state) if state.startswith(("full", "compact")) else None
        scale = int(digits.group(1)) / 100.0 if digits else 1.0
        set_view(home, mode, scale)
        if state in ("tone", "silence"):
            server = f"kgcpu{os.getpid()}"
            env["JACK_DEFAULT_SERVER"] = server
            jack.append(subprocess.Popen(["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "512"],
                                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            time.sleep(2)
            plant_jack_setup(home)
        if state == "tone":
            # 1 kHz beeps of 99 ms at 600 per minute: a near-steady tone (jack_metro refuses a
            # beep as long as its period).
            jack.append(subprocess.Popen(["jack_metro", "-n", "tone", "-f", "1000", "-b", "600", "-D", "99", "-A", "0.5", "-a", "1", "-d", "1"],
                                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

        proc = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while time.time() < deadline and not window_ids(env):
            time.sleep(0.2)
        ids = window_ids(env)
        if not ids:
            return {"state": state, "error": f"no window (exit {proc.poll()})"}
        time.sleep(4)
        if state == "tone":
            ports = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True).stdout.split()
            tone_out = [p for p in ports if p.startswith("tone:")]
            ins = [p for p in ports if not p.startswith(("tone:", "system:")) and re.search(r"in", p, re.I)]
            connected = 0
            for src in tone_out:
                for dst in ins:
                    connected += subprocess.run(["jack_connect", src, dst], env=env, capture_output=True).returncode == 0
            if connected == 0:
                return {"state": state, "error": f"tone not routed (ports: {' '.join(ports)})"}
            time.sleep(2)
        if state == "unmapped":
            subprocess.run(["xdotool", "windowunmap", ids[0]], env=env)
        if state == "collapsed":
            # The control panel frame's "Collapse" tab, top right above the panel.
            subprocess.run(["xdotool", "mousemove", "--window", ids[0], "1012", "41", "click", "1"], env=env)
        time.sleep(3)

        t0 = time.time()
        th0 = threads(proc.pid)
        ticks0 = process_ticks(proc.pid)
        time.sleep(seconds)
        th1 = threads(proc.pid)
        ticks1 = process_ticks(proc.pid)
        wall = time.time() - t0
        # Threads that ended inside the window are not counted; none does in these states.
        cpu_ns = sum(thread_totals(th1, n)[0] - thread_totals(th0, n)[0] for n in th1)
        switches = sum(thread_totals(th1, n)[1] - thread_totals(th0, n)[1] for n in th1)
        r0, r1 = thread_totals(th0, "Renderer"), thread_totals(th1, "Renderer")
        g0, g1 = thread_totals(th0, "OpenGL Renderer"), thread_totals(th1, "OpenGL Renderer")
        result = {
            "state": state,
            "cpu_percent": round(100.0 * cpu_ns / 1e9 / wall, 2),
            # The same from /proc/PID/stat: coarse (clock ticks), but whole-process.
            "stat_cpu_percent": round(100.0 * (ticks1 - ticks0) / os.sysconf("SC_CLK_TCK") / wall, 1),
            "wakeups_per_s": round(switches / wall),
            "renderer_wakeups_per_s": round((r1[1] - r0[1]) / wall, 1) if "Renderer" in th1 else None,
            "gl_thread_percent": round(100.0 * (g1[0] - g0[0]) / 1e9 / wall, 1) if "OpenGL Renderer" in th1 else None,
            "alive": proc.poll() is None,
            # Where the time went: the busiest threads, % of a core each.
            "threads": {n: round(100.0 * (thread_totals(th1, n)[0] - thread_totals(th0, n)[0]) / 1e9 / wall, 2)
                        for n in sorted(th1, key=lambda n: thread_totals(th0, n)[0] - thread_totals(th1, n)[0])[:4]},
        }
        if screens:
            pathlib.Path(screens).mkdir(parents=True, exist_ok=True)
            if state == "unmapped":
                subprocess.run(["xdotool", "windowmap", ids[0]], env=env)
                time.sleep(1)
            grab_png(display, os.path.join(screens, f"{label}_{state}.png"))
        proc.send_signal(signal.SIGINT)
        try:
            result["exit"] = proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            result["exit"] = "hung"
        return result
    finally:
        if proc is not None and proc.poll() is None:
            proc.kill()
        for j in reversed(jack):
            j.terminate()
            try:
                j.wait(timeout=5)
            except subprocess.TimeoutExpired:
                j.kill()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--states", default="full100,full150,compact75,compact100,compact150,unmapped,collapsed,silence,tone,noglx")
    parser.add_argument("--screens")
    parser.add_argument("--label", default="run")
    parser.add_argument("--json")
    args = parser.parse_args()

    results = [measure(os.path.abspath(args.app), s, args.seconds, args.screens, args.label) for s in args.states.split(",")]
    print(f"| state | CPU % of a core | same from /proc/PID/stat | thread wake-ups/s | renderer wake-ups/s | GL thread % | alive | exit | busiest threads (%) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for r in results:
        if "error" in r:
            print(f"| {r['state']} | {r['error']} | | | | | | | |")
            continue
        print(f"| {r['state']} | {r['cpu_percent']} | {r['stat_cpu_percent']} | {r['wakeups_per_s']} | {r['renderer_wakeups_per_s']} | {r['gl_thread_percent']} | {r['alive']} | {r['exit']} | {', '.join(f'{k} {v}' for k, v in r['threads'].items())} |")
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps(results, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
