#!/usr/bin/env python3
"""Runs the built standalone application the way a user would, on the display it is given
(xvfb-run), with a fresh home folder and no sound card:

- one window named after the product appears;
- SIGINT ends it with exit status 0, and its properties file then holds "filterState";
- SIGTERM and SIGINT each end a start without a properties file as its close button does:
  exit status 0, and the file written with "filterState" and "audioSetup";
- a state planted in that file (as plain XML) is restored by the next run and stored again;
- with the compact view at 150 % (wider than a 1920-pixel screen), the window lies wholly in
  the screen, on that start and on the next;
- with a home folder and documents folder named in Latin-1, its files are made under them;
- a user preset named in the stored state is still the one the state names after a restart,
  and after another, with its changed mark as it was; in a folder of its own and among
  thousands of presets in nested folders (listed on a thread of their own, after the restore).

    standalone_app.py --app <path to the standalone executable>
"""
import argparse
import base64
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zlib
from xml.sax.saxutils import quoteattr

TITLE = "Korvane-Grindstone"


def window_ids(env):
    """Ids of the top-level windows named exactly TITLE."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
    return re.findall(r'^\s+(0x[0-9a-f]+) "' + re.escape(TITLE) + r'"', out, re.MULTILINE)


def window_size(env, wid):
    return window_geometry(env, wid)[2:]


def window_geometry(env, wid):
    """(x, y, width, height) of a window, in root coordinates."""
    out = subprocess.run(["xwininfo", "-id", wid], env=env, capture_output=True, text=True).stdout
    values = [int(re.search(pattern, out).group(1)) for pattern in
              (r"Absolute upper-left X:\s+(-?\d+)", r"Absolute upper-left Y:\s+(-?\d+)", r"Width: (\d+)", r"Height: (\d+)")]
    return tuple(values)


def screen_size(env):
    out = subprocess.run(["xwininfo", "-root"], env=env, capture_output=True, text=True).stdout
    return int(re.search(r"Width: (\d+)", out).group(1)), int(re.search(r"Height: (\d+)", out).group(1))


def run_until_sigint(app, env, settle_seconds=3.0, geometries=None, sig=signal.SIGINT, before_signal=None):
    """Starts the app, waits for its window, interrupts it (with `sig`, after calling
    `before_signal`); returns (window sizes, exit code, output). The windows' (x, y, width,
    height) go to `geometries` when given."""
    proc = subprocess.Popen([app], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    sizes = []
    deadline = time.time() + 60
    while time.time() < deadline and proc.poll() is None:
        ids = window_ids(env)
        if ids:
            time.sleep(settle_seconds)
            ids = window_ids(env)
            sizes = [window_size(env, wid) for wid in ids]
            if geometries is not None:
                geometries += [window_geometry(env, wid) for wid in ids]
            break
        time.sleep(0.2)
    if proc.poll() is None:
        if before_signal is not None:
            before_signal()
        proc.send_signal(sig)
    try:
        output, _ = proc.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        output, _ = proc.communicate()
        return sizes, None, output
    return sizes, proc.returncode, output


def read_properties(path):
    text = path.read_text(encoding="utf-8")
    values = dict(re.findall(r'<VALUE name="([^"]+)" val="([^"]*)"', text))
    return values


def decode_state(b64_text):
    """The plug-in state blob: "KVPB", 16-bit version, 32-bit length, then a zlib stream of XML."""
    raw = base64.b64decode(b64_text, validate=True)
    if raw[:4] != b"KVPB":
        return raw.decode("utf-8", "replace")
    return zlib.decompress(raw[10:]).decode("utf-8")


def plant_view(home, props, scale):
    """The compact view at this scale, in the global settings and in the stored state."""
    for path in (home / ".config" / "Korvane").iterdir():
        text = path.read_text(encoding="utf-8", errors="replace")
        if "<GlobalSettings" in text:
            text = re.sub(r'view_scale="[^"]*"', f'view_scale="{scale}"', text)
            text = re.sub(r'view_mode="[^"]*"', 'view_mode="1"', text)
            path.write_text(text, encoding="utf-8")
    text = props.read_text(encoding="utf-8")
    match = re.search(r'<VALUE name="filterState" val="([^"]*)"', text)
    if match:
        xml = decode_state(match.group(1))
        xml = re.sub(r'view_scale="[^"]*"', f'view_scale="{scale}"', xml)
        xml = re.sub(r'view_mode="[^"]*"', 'view_mode="1"', xml)
        planted = base64.b64encode(xml.encode("utf-8")).decode("ascii")
        text = text.replace(match.group(0), f'<VALUE name="filterState" val="{planted}"')
        props.write_text(text, encoding="utf-8")


def check_compact_view_fits(app, env, home, props, failures):
    """At 150 % the compact view is wider than a 1920-pixel screen: the window must still lie
    wholly in the screen, on that start and after a restart."""
    screen_w, screen_h = screen_size(env)
    plant_view(home, props, 1.5)
    for run in ("150 % compact", "150 % compact, restarted"):
        geometries = []
        _, code, output = run_until_sigint(app, env, geometries=geometries)
        if code != 0:
            failures.append(f"{run}: ended with {code}: {output[-2000:]}")
        if len(geometries) != 1:
            failures.append(f"{run}: expected one window, found {len(geometries)}")
            continue
        x, y, w, h = geometries[0]
        print(f"{run}: window at ({x}, {y}), {w} x {h} on a {screen_w} x {screen_h} screen")
        if x < 0 or y < 0 or x + w > screen_w or y + h > screen_h:
            failures.append(f"{run}: window ({x}, {y}, {w}, {h}) leaves the {screen_w} x {screen_h} screen")


def check_signals_write_properties(app, env, props, failures):
    """A logout's SIGTERM and a terminal's Ctrl+C write the state and device setup as quitting
    through the window does. Each start has no properties file: the application writes one only
    when it quits (a value written again unchanged would not be saved)."""
    for sig in (signal.SIGTERM, signal.SIGINT):
        props.unlink(missing_ok=True)
        _, code, output = run_until_sigint(app, env, settle_seconds=1.0, sig=sig,
                                           before_signal=lambda: props.is_file() and failures.append(
                                               f"{signal.Signals(sig).name}: the properties file was written before the signal"))
        name = signal.Signals(sig).name
        if code != 0:
            failures.append(f"{name}: ended with {code}: {output[-2000:]}")
        values = read_properties(props) if props.is_file() else {}
        text = props.read_text(encoding="utf-8") if props.is_file() else ""
        if not values.get("filterState") or 'name="audioSetup"' not in text:
            failures.append(f"{name}: the properties file was not written: {sorted(values)}")
        else:
            print(f"{name}: exit 0, properties written again")


def check_foreign_home(app, failures):
    """A home folder named in Latin-1, with the documents folder named so in the user-dirs file
    too: the application's properties, the plug-in's settings and the preset folder are made
    under them, the same bytes, and nowhere else."""
    base = pathlib.Path(tempfile.mkdtemp(prefix="kg_standalone_foreign_"))
    try:
        home = base / os.fsdecode(b"Andr\xe0")
        documents = home / os.fsdecode(b"Dok \xe9")
        documents.mkdir(parents=True)
        (home / ".config").mkdir()
        (home / ".config" / "user-dirs.dirs").write_bytes(b'XDG_DOCUMENTS_DIR="$HOME/Dok \xe9"\n')
        env = dict(os.environ)
        env["HOME"] = str(home)
        env.pop("XDG_CONFIG_HOME", None)
        _, code, output = run_until_sigint(app, env, settle_seconds=1.0)
        if code != 0:
            failures.append(f"Latin-1 home: ended with {code}: {output[-2000:]}")
        config = home / ".config" / "Korvane"
        for name in (TITLE + ".settings", TITLE + "_plugin.config"):
            if not (config / name).is_file():
                failures.append(f"Latin-1 home: no {name} in {os.fsencode(config)!r}")
        pointer = documents / "Korvane" / "Plugin_Presets" / (TITLE + ".folder")
        if not pointer.is_file() or pointer.read_bytes().rstrip(b"\r\n") != os.fsencode(pointer.with_suffix("")):
            failures.append(f"Latin-1 home: the preset folder is not the one in {os.fsencode(documents)!r}")
        # Another spelling of either name (the documents folder taken for ~/Documents, or its
        # name made UTF-8) would show beside it.
        others = sorted(os.fsencode(p) for p in base.iterdir() if p != home)
        others += sorted(os.fsencode(p) for p in home.iterdir()
                         if p != documents and (p.name.startswith("Dok") or p.name == "Documents"))
        if others:
            failures.append(f"Latin-1 home: written under other names: {others}")
        if not any(f.startswith("Latin-1 home") for f in failures):
            print("Latin-1 home: properties, settings and preset folder made under it")
    finally:
        shutil.rmtree(base, ignore_errors=True)


# A user preset named by the stored state, then restarted twice: (case, presets planted beside
# it in vendor/category/sub-folders, its changed mark). The state is restored before the index's
# thread has listed the folder; 3000 files took it 0.6 s from the window's showing here, so the
# window's 3 s leave the list time to come in before the exit writes the state.
USER_PRESET_CASES = (
    ("user preset alone", 0, "1"),
    ("user preset among 3000 nested", 3000, "0"),
)
USER_PRESET_UID = "{6E0B7A52-3C1D-4F8E-9A27-5B4D1C0E9F31}"
USER_PRESET_X = "135.0"


def user_preset_xml(default_preset, uid, name, category):
    """A user's preset made from the factory default's element: its own identity and file-free,
    as the application saves one, and the first block moved so its content differs too."""
    xml = re.sub(r'^<Preset [^>]*>', f'<Preset uid="{uid}" name="{name}" plugin="{TITLE}" vendor="User" '
                 f'category="{category}" version="1.0.0">', default_preset, count=1)
    return re.sub(r'x_pos="[^"]*"', f'x_pos="{USER_PRESET_X}"', xml, count=1)


def plant_user_preset(home, props, others, dirty, failures, case):
    """Writes the user's preset (and `others` beside it) into the user folder the first start
    made (the one its pointer file names), and a stored state that names it; returns the
    preset's file, or None."""
    pointer = home / "Documents" / "Korvane" / "Plugin_Presets" / (TITLE + ".folder")
    folder = pathlib.Path(pointer.read_text(encoding="utf-8").strip()) if pointer.is_file() else None
    if folder is None or not folder.is_dir():
        failures.append(f"{case}: no user preset folder after a fresh start ({pointer})")
        return None
    state = decode_state(read_properties(props).get("filterState", ""))
    found = re.search(r'<Preset .*?</Preset>', state, re.S)
    if not found:
        failures.append(f"{case}: the fresh state names no preset")
        return None

    header = '<?xml version="1.0" encoding="UTF-8"?>\n'
    preset = user_preset_xml(found.group(0), USER_PRESET_UID, "My Lead", "Leads")
    preset_file = folder / "User" / "Leads" / "My Lead.grindstone_preset"
    preset_file.parent.mkdir(parents=True)
    preset_file.write_text(header + preset, encoding="utf-8")
    for i in range(others):
        other = folder / "User" / f"Cat{i % 20:02d}" / f"Sub{i % 7}" / f"P{i:04d}.grindstone_preset"
        other.parent.mkdir(parents=True, exist_ok=True)
        other.write_text(header + user_preset_xml(found.group(0), f"{{00000000-0000-0000-0000-{i:012d}}}",
                                                  f"P{i:04d}", f"Cat{i % 20:02d}"), encoding="utf-8")

    # The live state is the preset's (its block moved too), stored as the application stores it.
    in_state = preset.replace('version="1.0.0">', f'version="1.0.0" preset_file={quoteattr(str(preset_file))}>', 1)
    state = state.replace(found.group(0), in_state)
    state = re.sub(r'x_pos="[^"]*"', f'x_pos="{USER_PRESET_X}"', state, count=1)
    state = re.sub(r'preset_dirty="[^"]*"', f'preset_dirty="{dirty}"', state)
    planted = base64.b64encode(state.encode("utf-8")).decode("ascii")
    text = props.read_text(encoding="utf-8")
    text = re.sub(r'(<VALUE name="filterState" val=")[^"]*(")', lambda m: m.group(1) + planted + m.group(2), text)
    props.write_text(text, encoding="utf-8")
    return preset_file


def private_home(prefix):
    """A fresh home folder, the environment that uses it, and where the application's
    properties file will be."""
    home = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
    env = dict(os.environ)
    env["HOME"] = str(home)
    env.pop("XDG_CONFIG_HOME", None)
    return home, env, home / ".config" / "Korvane" / (TITLE + ".settings")


def check_user_preset_restored(app, failures):
    """The stored state names a user preset: on each of two restarts the state written at exit
    names that preset (name and uid, with its content) and keeps its changed mark. The state is
    restored before the user folder has been listed."""
    for case, others, dirty in USER_PRESET_CASES:
        home, env, props = private_home("kg_standalone_user_preset_")
        try:
            _, code, output = run_until_sigint(app, env, settle_seconds=1.0)
            if code != 0 or not props.is_file():
                failures.append(f"{case}: the fresh start ended with {code}: {output[-2000:]}")
                continue
            if plant_user_preset(home, props, others, dirty, failures, case) is None:
                continue
            for run in ("restarted", "restarted again"):
                _, code, output = run_until_sigint(app, env, settle_seconds=3.0)
                if code != 0:
                    failures.append(f"{case}, {run}: ended with {code}: {output[-2000:]}")
                state = decode_state(read_properties(props).get("filterState", ""))
                element = re.search(r'<Preset_State ([^>]*)>\s*<Preset ([^>]*)>(.*?)</Preset>', state, re.S)
                attrs = dict(re.findall(r'(\w+)="([^"]*)"', element.group(1) + " " + element.group(2))) if element else {}
                first_x = re.search(r'x_pos="([^"]*)"', element.group(3)) if element else None
                got = (attrs.get("name"), attrs.get("uid"), attrs.get("preset_dirty"), first_x and first_x.group(1))
                print(f"{case}, {run}: state at exit names {got[0]!r} {got[1]}, preset_dirty {got[2]}, first block at x {got[3]}")
                if got != ("My Lead", USER_PRESET_UID, dirty, USER_PRESET_X):
                    failures.append(f"{case}, {run}: the state at exit names {got}, "
                                    f"not ('My Lead', {USER_PRESET_UID}, {dirty}, {USER_PRESET_X})")
        finally:
            shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    args = parser.parse_args()

    failures = []
    first_sizes = []
    home, env, props = private_home("kg_standalone_home_")
    try:

        sizes, code, output = run_until_sigint(args.app, env)
        first_sizes = sizes
        if len(sizes) != 1:
            failures.append(f"expected one window named {TITLE}, found {len(sizes)}")
        elif min(sizes[0]) < 100:
            failures.append(f"window too small: {sizes[0]}")
        if code != 0:
            failures.append(f"first run ended with {code}: {output[-2000:]}")
        if not props.is_file():
            failures.append(f"no properties file at {props}")
            raise SystemExit
        values = read_properties(props)
        state_text = values.get("filterState", "")
        if not state_text or len(state_text) % 4 != 0 or not re.fullmatch(r"[A-Za-z0-9+/]*=*", state_text):
            failures.append("filterState missing or not RFC 4648 Base64")
            raise SystemExit
        xml = decode_state(state_text)

        # Plant the same state as plain XML with the dry/wet proportion changed.
        planted, count = re.subn(r'(<PARAM id="dry_wet" value=")[^"]*(")', r"\g<1>0.375\g<2>", xml)
        if count != 1:
            failures.append("no dry_wet parameter in the stored state")
            raise SystemExit
        planted_b64 = base64.b64encode(planted.encode("utf-8")).decode("ascii")
        text = props.read_text(encoding="utf-8")
        text = re.sub(r'(<VALUE name="filterState" val=")[^"]*(")', lambda m: m.group(1) + planted_b64 + m.group(2), text)
        props.write_text(text, encoding="utf-8")

        sizes, code, output = run_until_sigint(args.app, env)
        if code != 0:
            failures.append(f"second run ended with {code}: {output[-2000:]}")
        restored = decode_state(read_properties(props).get("filterState", ""))
        match = re.search(r'<PARAM id="dry_wet" value="([^"]*)"', restored)
        if not match or abs(float(match.group(1)) - 0.375) > 1e-6:
            failures.append(f"planted dry_wet not restored: {match.group(1) if match else None}")

        check_signals_write_properties(args.app, env, props, failures)
        check_compact_view_fits(args.app, env, home, props, failures)
        check_foreign_home(args.app, failures)
        check_user_preset_restored(args.app, failures)
    except SystemExit:
        pass
    finally:
        shutil.rmtree(home, ignore_errors=True)

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"standalone application: window {first_sizes}, SIGINT exit and state round trip OK")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
