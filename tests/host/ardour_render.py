#!/usr/bin/env python3
"""Renders audio through the built VST3 and VST2 plug-ins in Ardour, headless.

Runs Ardour's own plug-in scanners on the build's artefacts, then for each format an
ardour7-lua session on the dummy backend (ardour_session.lua): a test tone into the
plug-in on a stereo track, parameters set by name, a few seconds bounced to WAV.
The rendered files are then checked: level, no silence, no invalid samples, and the
latency Ardour was told.

Everything runs in a private HOME below --work, every child process is bounded by a
timeout and killed with its process group when it runs over.
"""

import argparse
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
SECONDS = 3.0
TONE_AMPLITUDE = 0.25  # what ardour_test_tone.lua generates
VST2_UNIQUE_ID = 0x4B766773  # 'Kvgs'

failures = []


def check(condition, message):
    print(("ok   " if condition else "FAIL ") + message, flush=True)
    if not condition:
        failures.append(message)


def ardour_env(home, lib, vst3_bundle, vst2_file):
    """Ardour's environment: a private home, its own libraries, and the plug-in folders."""
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "LD_LIBRARY_PATH": lib + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else ""),
        "VST3_PATH": os.path.dirname(vst3_bundle),
        "LXVST_PATH": os.path.dirname(vst2_file),
    })
    return env


def ardour_lib_dir():
    """Ardour keeps its libraries and scanners in an ardour7 folder of the system library directory."""
    candidates = []
    try:
        arch = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True, text=True, timeout=30).stdout.strip()
        if arch:
            candidates.append(f"/usr/lib/{arch}/ardour7")
    except (OSError, subprocess.SubprocessError):
        pass
    candidates += ["/usr/lib/ardour7", "/usr/lib64/ardour7", "/usr/local/lib/ardour7"]
    for c in candidates:
        if os.path.exists(os.path.join(c, "ardour-vst3-scanner")):
            return c
    sys.exit("Ardour's plug-in scanners were not found in " + ", ".join(candidates))


def butler_idle(pid):
    """True when every thread of `pid` named butler (Ardour's disk and transport worker) waits
    in poll() for its next request, or when there is none."""
    tasks = f"/proc/{pid}/task"
    try:
        tids = os.listdir(tasks)
    except OSError:
        return True
    for tid in tids:
        try:
            with open(f"{tasks}/{tid}/comm") as f:
                if f.read().strip() != "butler":
                    continue
            with open(f"{tasks}/{tid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            with open(f"{tasks}/{tid}/wchan") as f:
                wchan = f.read()
            with open(f"{tasks}/{tid}/syscall") as f:
                syscall = f.read().split()[0]
        except (OSError, IndexError):
            continue  # gone meanwhile
        # poll or ppoll: wchan names it, or the system call number does (x86-64) when the
        # kernel hides wchan.
        if state != "S" or not ("poll" in wchan or syscall in ("7", "271")):
            return False
    return True


def wait_until_butler_idle(pid, deadline):
    """Waits until Ardour's butler has been idle on five readings 10 ms apart: between steps of
    its work it may wait on a lock, never in poll()."""
    quiet = 0
    while quiet < 5 and time.monotonic() < deadline:
        quiet = quiet + 1 if butler_idle(pid) else 0
        time.sleep(0.01)
    return quiet >= 5


def run(cmd, env, timeout, log, handshake=False):
    """Runs a child in its own process group; returns (exit code, output). Never hangs.

    With `handshake`, the child is a session script that prints "KG stopped=1" once it has
    stopped Ardour's engine and then waits for a line on its input before it exits: it gets
    that line once Ardour's butler has finished the transport stop (see ardour_session.lua)."""
    deadline = time.monotonic() + timeout
    if handshake:
        env = dict(env, KG_ARDOUR_HANDSHAKE="1")
    with open(log, "w") as out:
        proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.PIPE if handshake else subprocess.DEVNULL, start_new_session=True)
        try:
            if handshake:
                with open(log, errors="replace") as follow:
                    seen = ""
                    while proc.poll() is None and time.monotonic() < deadline:
                        seen += follow.read()
                        if "KG stopped=1" in seen:
                            if not wait_until_butler_idle(proc.pid, deadline):
                                print(f"     {os.path.basename(log)}: Ardour's butler still busy, exiting anyway", flush=True)
                            try:
                                proc.stdin.write(b"\n")
                                proc.stdin.close()
                            except OSError:
                                pass  # it ended meanwhile
                            break
                        time.sleep(0.02)
            code = proc.wait(timeout=max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            code = None
        finally:
            if proc.stdin is not None and not proc.stdin.closed:
                try:
                    proc.stdin.close()
                except OSError:
                    pass
    with open(log, errors="replace") as f:
        return code, f.read()


def read_wav(path):
    """Returns (sample rate, list of channels) from a PCM or IEEE-float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:  # extensible: the real format is in the sub-format GUID
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    if fmt is None or frames is None:
        raise ValueError("WAV file without fmt or data chunk")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(frames) // 4), frames)
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(frames) // 2), frames)]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(frames[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, len(frames) - 2, 3)]
    else:
        raise ValueError(f"unsupported WAV sample format {tag}/{bits}")
    return rate, [list(values[c::channels]) for c in range(channels)]


def rms(xs):
    return math.sqrt(sum(x * x for x in xs) / len(xs)) if xs else 0.0


def db(x):
    return 20.0 * math.log10(x) if x > 0 else -math.inf


def scan(lib, env, work, vst3_bundle, vst2_file):
    """Ardour's scanners must find one 2-in/2-out effect in each deliverable."""
    code, out = run([os.path.join(lib, "ardour-vst3-scanner"), "-f", "-v", vst3_bundle], env, 120, os.path.join(work, "scan-vst3.log"))
    check(code == 0, f"ardour-vst3-scanner accepts the VST3 module (exit {code})")
    info = re.search(r"<VST3Info [^>]*>", out)
    check(info is not None, "the VST3 scanner describes the plug-in")
    if info:
        a = ET.fromstring(info.group(0) + "</VST3Info>").attrib
        print("     VST3 scan:", a)
        check(a.get("name") == "Korvane-Grindstone", "VST3 name is Korvane-Grindstone")
        check(a.get("vendor") == "Korvane", "VST3 vendor is Korvane")
        check(a.get("category") == "Fx", "VST3 category is Fx")
        check(a.get("version") == "1.0.0", "VST3 version is 1.0.0")
        check(a.get("uid", "").upper().endswith("4B766773"), "VST3 class id ends in the plug-in code Kvgs")
        check((a.get("n_inputs"), a.get("n_outputs")) == ("2", "2"), "VST3 offers 2 inputs and 2 outputs")
        check((a.get("n_midi_inputs"), a.get("n_midi_outputs")) == ("0", "0"), "VST3 takes and gives no MIDI")

    code, out = run([os.path.join(lib, "ardour-vst-scanner"), "-f", "-v", vst2_file], env, 120, os.path.join(work, "scan-vst2.log"))
    check(code == 0, f"ardour-vst-scanner accepts the VST2 plug-in (exit {code})")
    info = re.search(r"<VST2Info [^>]*>", out)
    check(info is not None, "the VST2 scanner describes the plug-in")
    if info:
        a = ET.fromstring(info.group(0) + "</VST2Info>").attrib
        print("     VST2 scan:", a)
        check(a.get("id") == str(VST2_UNIQUE_ID), "VST2 unique id is Kvgs")
        check(a.get("name") == "Korvane-Grindstone", "VST2 name is Korvane-Grindstone")
        check(a.get("creator") == "Korvane", "VST2 vendor is Korvane")
        check(a.get("category") == "Effect", "VST2 category is Effect")
        # An effect that accepts any layout would show 64 here and render silence.
        check((a.get("n_inputs"), a.get("n_outputs")) == ("2", "2"), "VST2 offers 2 inputs and 2 outputs")
        check((a.get("n_midi_inputs"), a.get("is_instrument")) == ("0", "0"), "VST2 takes no MIDI and is no instrument")


def render(lua, env, work, label, plugin_type, plugin_id, assignments):
    session = os.path.join(work, "session-" + label)
    cmd = [lua, os.path.join(HERE, "ardour_session.lua"), session, plugin_type, plugin_id, str(SECONDS)]
    cmd += [f"{name}={value}" for name, value in assignments]
    code, out = run(cmd, env, 240, os.path.join(work, f"session-{label}.log"), handshake=True)
    results = dict(m.groups() for m in re.finditer(r"^KG (.+?)=(.*)$", out, re.M))
    check(code == 0, f"{label}: ardour7-lua ran the session and exited cleanly (exit {code})")
    check("error" not in results and "done" in results, f"{label}: session script ran to its end {results.get('error', '')}")
    for name, _ in assignments:
        check(f"set {name}" in results, f"{label}: parameter {name} set to {results.get('set ' + name)}")
    return results


def check_render(label, results, expected_gain):
    count = int(results.get("rendered_channels", "0"))
    paths = [results.get(f"rendered{c}") for c in range(count)]
    if count == 0 or not all(p and os.path.exists(p) for p in paths):
        check(False, f"{label}: the rendered files exist")
        return None
    # One file per channel; each is read as its own list of channels and joined.
    rate, channels = None, []
    for p in paths:
        file_rate, file_channels = read_wav(p)
        rate = file_rate if rate is None else rate
        check(file_rate == rate, f"{label}: all rendered files share one rate")
        channels += file_channels
    check(rate == RATE, f"{label}: rendered at {rate} Hz")
    check(len(channels) == 2, f"{label}: rendered in stereo ({len(channels)} channels)")
    check(all(len(c) >= int(0.95 * SECONDS * RATE) for c in channels), f"{label}: about {SECONDS} s rendered ({len(channels[0]) / rate:.2f} s)")

    expected_rms = TONE_AMPLITUDE * expected_gain / math.sqrt(2.0)
    skip = rate // 2  # latency and ramps settle within the first half second
    window = rate // 20
    for ch, x in enumerate(channels):
        check(all(math.isfinite(v) for v in x), f"{label}: channel {ch} holds only finite samples")
        steady = x[skip:]
        level = rms(steady)
        peak = max((abs(v) for v in steady), default=0.0)
        print(f"     {label} channel {ch}: rms {db(level):.2f} dBFS (expected {db(expected_rms):.2f}), peak {db(peak):.2f} dBFS")
        check(abs(db(level) - db(expected_rms)) < 0.2, f"{label}: channel {ch} level {db(level):.2f} dBFS within 0.2 dB of {db(expected_rms):.2f}")
        check(peak <= TONE_AMPLITUDE * expected_gain * 1.02, f"{label}: channel {ch} peak {peak:.4f} stays at the tone's peak")
        quiet = [i / rate for i in range(skip, len(x) - window, window) if rms(x[i:i + window]) < 0.5 * expected_rms]
        check(not quiet, f"{label}: channel {ch} has no silent 50 ms window after 0.5 s" + (f" (first at {quiet[0]:.2f} s)" if quiet else ""))
    return channels


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--ardour-lua", required=True)
    ap.add_argument("--vst3", required=True, help="the VST3 module's shared library inside its bundle")
    ap.add_argument("--vst2", required=True, help="the VST2 plug-in's shared library")
    ap.add_argument("--work", required=True, help="scratch folder; emptied first")
    ap.add_argument("--set", action="append", default=[], metavar="NAME=VALUE", help="plug-in parameter to set (normalised value)")
    ap.add_argument("--gain-db", type=float, default=0.0, help="level change the settings are expected to make")
    ap.add_argument("--scan-only", action="store_true", help="run Ardour's plug-in scanners only")
    ap.add_argument("--oversampled", action="store_true", help="the settings switch oversampling on, so a latency must be reported")
    args = ap.parse_args()

    vst3_bundle = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(args.vst3))))
    vst2_file = os.path.abspath(args.vst2)
    assignments = [tuple(a.rsplit("=", 1)) for a in args.set]

    shutil.rmtree(args.work, ignore_errors=True)
    home = os.path.join(args.work, "home")
    scripts = os.path.join(home, ".config", "ardour7", "scripts")
    os.makedirs(scripts)
    shutil.copy(os.path.join(HERE, "ardour_test_tone.lua"), scripts)

    lib = ardour_lib_dir()
    env = ardour_env(home, lib, vst3_bundle, vst2_file)

    scan(lib, env, args.work, vst3_bundle, vst2_file)
    if args.scan_only:
        return report(failures, args.work)

    expected_gain = 10.0 ** (args.gain_db / 20.0)
    latencies = {}
    for label, plugin_type, plugin_id in (("VST3", "VST3", None), ("VST2", "LXVST", str(VST2_UNIQUE_ID))):
        if plugin_id is None:
            cache = os.path.join(home, ".cache", "ardour7", "vst")
            uid = None
            for name in os.listdir(cache) if os.path.isdir(cache) else []:
                if name.endswith(".v3i"):
                    m = re.search(r'uid="([0-9A-Fa-f]+)"', open(os.path.join(cache, name), errors="replace").read())
                    uid = m.group(1) if m else uid
            if uid is None:
                check(False, "VST3: Ardour's scan cache names the plug-in's class id")
                continue
            plugin_id = uid
        results = render(args.ardour_lua, env, args.work, label, plugin_type, plugin_id, assignments)
        check(results.get("plugin_name") == "Korvane-Grindstone", f"{label}: Ardour lists the plug-in as {results.get('plugin_name')}")
        if "latency" in results:
            latencies[label] = int(results["latency"])
            print(f"     {label}: latency reported to Ardour: {latencies[label]} samples")
        check_render(label, results, expected_gain)

    check(len(latencies) == 2, "both formats report a latency to Ardour")
    if len(latencies) == 2:
        check(latencies["VST3"] == latencies["VST2"], f"both formats report the same latency ({latencies})")
        check(all(0 <= v < RATE for v in latencies.values()), "the latency is a plausible number of samples")
        if args.oversampled:
            check(all(v > 0 for v in latencies.values()), "oversampling makes the plug-in report a latency")

    return report(failures, args.work)


def report(failed, work):
    if failed:
        print(f"\n{len(failed)} check(s) failed; logs in {work}")
        return 1
    print("\nall checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
