#!/usr/bin/env python3
"""Runs Ardour with the built plug-ins many times over and counts the runs that crash.

- the project's Ardour test (ardour_render.py: scan, then a render session per format), and
- a session that inserts the plug-in and quits with it alive (ardour_create_quit.lua), at
  once or within two seconds, for both formats,

each --runs times, a few at a time. A run that ends by a signal, runs over its time or does
not reach its end counts as a crash. Exits 77 (skipped) when Ardour cannot start here.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ardour_render  # noqa: E402

SKIPPED = 77


def describe(code):
    if code is None:
        return "timed out"
    if code < 0:
        return f"signal {-code}"
    return f"exit {code}"


def render_run(args, index):
    work = os.path.join(args.work, f"render-{index}")
    cmd = [sys.executable, os.path.join(HERE, "ardour_render.py"), "--ardour-lua", args.ardour_lua,
           "--vst3", args.vst3, "--vst2", args.vst2, "--work", work]
    code, out = ardour_render.run(cmd, dict(os.environ), 600, os.path.join(args.work, f"render-{index}.log"))
    # ardour_render.py reports its children's exit codes: a negative one is a signal.
    crashed = code is None or code < 0 or re.search(r"\(exit (-\d+|None)\)", out) is not None
    ok = code == 0
    if ok:
        shutil.rmtree(work, ignore_errors=True)
    return ok, crashed, describe(code)


def quit_run(args, env, index, label, plugin_type, plugin_id, wait):
    session = os.path.join(args.work, f"quit-{label}-{index}")
    cmd = [args.ardour_lua, os.path.join(HERE, "ardour_create_quit.lua"), session, plugin_type, plugin_id, f"{wait:.3f}"]
    log = os.path.join(args.work, f"quit-{label}-{index}.log")
    code, out = ardour_render.run(cmd, env, 120, log, handshake=True)
    ok = code == 0 and "KG done=1" in out
    if ok:
        shutil.rmtree(session, ignore_errors=True)
        os.remove(log)
    return ok, code is None or (code is not None and code < 0), describe(code)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--ardour-lua", required=True)
    ap.add_argument("--vst3", required=True)
    ap.add_argument("--vst2", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--runs", type=int, default=50)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--no-render", action="store_true", help="only the create-and-quit sessions")
    args = ap.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    if not shutil.which(args.ardour_lua) and not os.access(args.ardour_lua, os.X_OK):
        print(f"SKIP: {args.ardour_lua} is not here")
        return SKIPPED

    # One scan for the create-and-quit sessions, as ardour_render.py does for its own.
    home = os.path.join(args.work, "home")
    os.makedirs(home)
    lib = ardour_render.ardour_lib_dir()
    vst3_bundle = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(args.vst3))))
    env = ardour_render.ardour_env(home, lib, vst3_bundle, os.path.abspath(args.vst2))
    ardour_render.scan(lib, env, args.work, vst3_bundle, os.path.abspath(args.vst2))
    if ardour_render.failures:
        print("SKIP: Ardour's scanners did not run here: " + "; ".join(ardour_render.failures))
        return SKIPPED
    uid = None
    cache = os.path.join(home, ".cache", "ardour7", "vst")
    for name in os.listdir(cache) if os.path.isdir(cache) else []:
        if name.endswith(".v3i"):
            m = re.search(r'uid="([0-9A-Fa-f]+)"', open(os.path.join(cache, name), errors="replace").read())
            uid = m.group(1) if m else uid
    formats = [("VST3", "VST3", uid), ("VST2", "LXVST", str(ardour_render.VST2_UNIQUE_ID))]

    # Quitting moments spread over the first two seconds, the same on every run of the test.
    moments = random.Random(29)
    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for i in range(args.runs):
            for label, plugin_type, plugin_id in formats:
                wait = 0.0 if i % 5 == 0 else moments.uniform(0.0, 2.0)
                jobs.append((f"create-and-quit {label}", pool.submit(quit_run, args, env, i, label, plugin_type, plugin_id, wait)))
            if not args.no_render:
                jobs.append(("Ardour test", pool.submit(render_run, args, i)))
        tally = {}
        for name, job in jobs:
            ok, crashed, how = job.result()
            runs, fails, crashes = tally.get(name, (0, 0, 0))
            tally[name] = (runs + 1, fails + (0 if ok else 1), crashes + (1 if crashed else 0))
            if not ok:
                print(f"FAIL {name}: {how}", flush=True)

    failed = False
    for name, (runs, fails, crashes) in sorted(tally.items()):
        print(f"{name}: {runs} runs, {fails} failed, {crashes} crashed")
        failed = failed or fails > 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
