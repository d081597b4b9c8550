#!/usr/bin/env python3
"""Starts the built standalone application with one hostile file planted in a fresh home per
case (the plug-in's settings file or the application's own properties file: nested, huge, a
link to /dev/zero, a FIFO, a folder, values out of range, garbage, 85 000 keys, a stored state
of 100 000 connections; user presets, and a preset folder named in the pointer file, whose
names are in Latin-1 and other bytes that are not UTF-8). Each start must show a
usable window (at least 200 x 150) within 10 s and still be running 20 s after the start; the
settings backup must still hold the good settings afterwards (a later good load may refresh it
from the repaired file, never from the hostile one). The cases wait on time, not work: they run
side by side, each on an X display of its own.

    standalone_hostile_files.py --app <path to the standalone executable> [--only NAME]
"""
import argparse
import base64
import concurrent.futures
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

TITLE = "Korvane-Grindstone"
SETTINGS = "Korvane-Grindstone_plugin.config"
PROPERTIES = "Korvane-Grindstone.settings"

WORKERS = 4
HEAVY = {"settings nested 10000", "settings nested 50000", "settings 200 MB", "settings link to /dev/zero",
         "properties 85000 keys", "properties 100000-connection state"}


def settings_text(attributes="", inside_active=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<GlobalSettings ' + attributes
            + '>\n<RecentPaths/>\n<Colours/>\n<ActiveThemes first="Default" second="Dark">'
            + inside_active + "</ActiveThemes>\n</GlobalSettings>\n")


GOOD_BACKUP = settings_text('view_mode="0" view_scale="1.0"')


def nested(levels, tag="a"):
    return ("<%s>" % tag) * levels + ("</%s>" % tag) * levels


def write(path, text):
    path.write_text(text, encoding="utf-8")


def many_keys(path, count):
    """A properties file of `count` short keys: 85 000 are 7.9 MB, under the 8 MB read cap."""
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n')
        for i in range(count):
            f.write('  <VALUE name="key_%06d" val="%s"/>\n' % (i, "v" * 57))
        f.write("</PROPERTIES>\n")


# The user preset folder, relative to the home folder, and a preset to plant in it.
PRESETS = pathlib.Path("Documents", "Korvane", "Plugin_Presets", "Korvane-Grindstone")
PRESET = pathlib.Path(__file__).resolve().parents[2] / "resources" / "factory_presets" / "preset_01.grindstone_preset"
# Names an older system leaves: Latin-1 letters, a cp1252 euro sign, a lead byte at the end.
FOREIGN_NAMES = (b"D\xe0 Capo crunch tone", b"5\x80 pedal sound", b"Voix \xe0")


def plant_foreign_presets(folder):
    """A preset file and a folder of each foreign name below the user preset folder."""
    for name in FOREIGN_NAMES:
        named = os.path.join(os.fsencode(folder), b"User", name)
        os.makedirs(named)
        shutil.copyfile(PRESET, named + b".grindstone_preset")
        shutil.copyfile(PRESET, os.path.join(named, b"Inside.grindstone_preset"))


def plant_foreign_pointer(folder):
    """The pointer file beside the user preset folder, naming a folder of a foreign name in the
    home folder that holds a preset."""
    home = folder.parents[3]
    chosen = os.path.join(os.fsencode(home), b"Presets " + FOREIGN_NAMES[0])
    os.makedirs(os.path.join(chosen, b"User"))
    shutil.copyfile(PRESET, os.path.join(chosen, b"User", b"Mine.grindstone_preset"))
    folder.parent.mkdir(parents=True)
    pathlib.Path(str(folder) + ".folder").write_bytes(chosen + b"\n")


INPUT_UID = "33B2FF10-84EF-4858-93A2-84F33E90DE3C"
OUTPUT_UID = "647C342B-348E-4BD1-830C-424DE2A9F6E3"


def connections_state(pairs):
    """A stored state whose input is connected to the output `pairs` times (6 MB of Base64)."""
    port = " ".join('connection_%d="-1" connection_end_%d="0"' % (j, j) for j in range(pairs))
    node = ('<effect uid="%s" inst="-1" name=""><Parameters x_pos="0.0" y_pos="0.0">'
            '<PARAM id="on_off" value="1.0"/></Parameters>%s</effect>')
    state = ('<?xml version="1.0" encoding="UTF-8"?>\n<state state_version="1.0.0">'
             '<ui_state view_mode="0" view_scale="1.0"/><Parameters><PARAM id="dry_wet" value="1.0"/></Parameters>'
             '<effect_chain>'
             + node % (INPUT_UID, "<port_0 %s/>" % port) + node % (OUTPUT_UID, "") + "</effect_chain></state>\n")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n'
            % base64.b64encode(state.encode("utf-8")).decode("ascii"))


def big(path, size):
    with open(path, "w", encoding="utf-8") as f:
        f.write('<GlobalSettings theme_name="')
        chunk = "x" * (1 << 20)
        for _ in range(size >> 20):
            f.write(chunk)
        f.write('"><RecentPaths/><Colours/><ActiveThemes/></GlobalSettings>')


CASES = {
    "settings nested 10000": (SETTINGS, lambda p: write(p, settings_text("", nested(10000)))),
    "settings nested 50000": (SETTINGS, lambda p: write(p, settings_text("", nested(50000)))),
    "settings 200 MB": (SETTINGS, lambda p: big(p, 200 << 20)),
    "settings link to /dev/zero": (SETTINGS, lambda p: os.symlink("/dev/zero", p)),
    "settings FIFO": (SETTINGS, lambda p: os.mkfifo(p)),
    "settings folder": (SETTINGS, lambda p: p.mkdir()),
    "global_scale 100": (SETTINGS, lambda p: write(p, settings_text('global_scale="100"'))),
    "global_scale 1e9": (SETTINGS, lambda p: write(p, settings_text('global_scale="1e9"'))),
    "global_scale 0.01": (SETTINGS, lambda p: write(p, settings_text('global_scale="0.01"'))),
    "global_scale nan": (SETTINGS, lambda p: write(p, settings_text('global_scale="nan"'))),
    "properties garbage": (PROPERTIES, lambda p: p.write_bytes(b"\x01\x02 not <xml & \xff")),
    "properties empty": (PROPERTIES, lambda p: p.write_bytes(b"")),
    "properties nested 1000000": (PROPERTIES, lambda p: write(p, "<PROPERTIES>" + nested(1000000) + "</PROPERTIES>")),
    "properties FIFO": (PROPERTIES, lambda p: os.mkfifo(p)),
    "properties link to /dev/zero": (PROPERTIES, lambda p: os.symlink("/dev/zero", p)),
    "properties folder": (PROPERTIES, lambda p: p.mkdir()),
    "properties 85000 keys": (PROPERTIES, lambda p: many_keys(p, 85000)),
    "properties 100000-connection state": (PROPERTIES, lambda p: write(p, connections_state(100000))),
    # Planted below the home folder rather than in the settings folder.
    "presets named in Latin-1": (PRESETS, plant_foreign_presets),
    "pointer to a folder named in Latin-1": (PRESETS, plant_foreign_pointer),
}


def window_ids(env):
    out = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
    return re.findall(r'^\s+(0x[0-9a-f]+) "' + re.escape(TITLE) + r'"', out, re.MULTILINE)


def window_size(env, wid):
    out = subprocess.run(["xwininfo", "-id", wid], env=env, capture_output=True, text=True).stdout
    w = re.search(r"Width: (\d+)", out)
    h = re.search(r"Height: (\d+)", out)
    return (int(w.group(1)), int(h.group(1))) if w and h else (0, 0)


def backup_problem(backup):
    """Why the backup no longer holds the good settings; empty when it does."""
    if not backup.is_file() or backup.is_symlink():
        return "missing or not a regular file"
    if backup.stat().st_size > 1 << 20:
        return f"{backup.stat().st_size} bytes"
    try:
        root = ElementTree.fromstring(backup.read_bytes())
    except ElementTree.ParseError as e:
        return f"does not parse: {e}"
    if root.tag != "GlobalSettings" or root.get("view_mode") != "0" or "global_scale" in root.attrib:
        return f"not the good settings: {root.tag} {dict(root.attrib)}"
    return ""


def start_display():
    """A private Xvfb, on the display number it picks itself; returns (process, ":N")."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def run_case(app, name, target, plant):
    failures = []
    home = pathlib.Path(tempfile.mkdtemp(prefix="kg_hostile_home_"))
    xvfb, display = start_display()
    try:
        folder = home / ".config" / "Korvane"
        folder.mkdir(parents=True)
        backup = folder / (SETTINGS + "_bak")
        write(backup, GOOD_BACKUP)
        plant(home / target if isinstance(target, pathlib.Path) else folder / target)
        env = dict(os.environ)
        env["HOME"] = str(home)
        env["DISPLAY"] = display
        env.pop("XDG_CONFIG_HOME", None)

        start = time.time()
        proc = subprocess.Popen([app], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        size = None
        while time.time() - start < 10 and proc.poll() is None:
            ids = window_ids(env)
            sizes = [window_size(env, w) for w in ids]
            usable = [s for s in sizes if s[0] >= 200 and s[1] >= 150]
            if usable:
                size = usable[0]
                break
            time.sleep(0.2)
        shown = time.time() - start
        if size is None:
            failures.append(f"no usable window within 10 s (alive: {proc.poll() is None})")
        while time.time() - start < 20 and proc.poll() is None:
            time.sleep(0.2)
        if proc.poll() is not None:
            failures.append(f"ended after {time.time() - start:.1f} s with {proc.returncode}")
        else:
            proc.send_signal(signal.SIGINT)
        try:
            output, _ = proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            output, _ = proc.communicate()
            failures.append("did not end on SIGINT")
        problem = backup_problem(backup)
        if problem:
            failures.append("the backup is no longer good: " + problem)
        if failures:
            failures.append("output: " + output[-1500:])
        print(f"{name}: window {size} after {shown:.1f} s" + ("" if not failures else " FAILED"), flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)
    return [f"{name}: {f}" for f in failures]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--only", default=None)
    args = parser.parse_args()
    cases = [(name, target, plant) for name, (target, plant) in CASES.items() if not args.only or args.only == name]
    # The cases that work hard at start (a huge or deeply nested settings file, /dev/zero) run
    # one per round of workers: four at once on two cores took 10-11 s to show their windows.
    heavy = [c for c in cases if c[0] in HEAVY]
    light = [c for c in cases if c[0] not in HEAVY]
    per_round = WORKERS - 1
    ordered = []
    for i in range(max(len(heavy), -(-len(light) // per_round))):
        ordered += heavy[i:i + 1] + light[i * per_round:(i + 1) * per_round]
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=WORKERS) as pool:
        for result in pool.map(lambda case: run_case(args.app, *case), ordered):
            failures += result
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
