#!/usr/bin/env python3
"""Reference response of the fuzz tone stack from an ngspice AC analysis.

Fills muff_tone.cir beside this script with the component values of one build
(`type`) and the tone / mids settings, runs `ngspice -b` and writes

    tests/data/spice/muff_tone_ac.csv    type, tone, mids, freq, db   (V(out) / V(in))

where V(out) includes the block's fixed +6 dB (10^0.3) output gain.

    python3 tools/spice/muff_tone.py           # regenerate the table
    python3 tools/spice/muff_tone.py --check   # simulate afresh and compare with the table
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
TABLE = HERE.parents[1] / "tests" / "data" / "spice" / "muff_tone_ac.csv"

FREQS = [100, 500, 1000, 3000, 10000]

# type: R1 (ohm), C1 (F), C2 (F), Rm0 (ohm), Rmp (ohm), Rt (ohm)
BUILDS = {
    0: (22000, 1e-8, 4e-9, 7700, 28600, 100000),
    1: (33000, 1e-8, 4e-9, 7700, 28600, 100000),
    2: (39000, 1e-8, 4e-9, 7700, 28600, 100000),
    3: (20000, 1e-8, 3.9e-9, 7700, 28600, 100000),
    4: (39000, 6.8e-9, 6.8e-9, 2200, 25000, 100000),
    5: (39000, 1e-8, 1.2e-8, 3300, 25000, 100000),
    6: (470000, 1.5e-9, 1.5e-8, 3300, 25000, 250000),
    7: (20000, 1e-8, 3.9e-9, 10000, 25000, 100000),
    8: (39000, 1e-8, 1e-8, 7700, 28600, 100000),
    9: (39000, 5.6e-9, 1e-8, 7700, 28600, 100000),
}

# (type, tone, mids): the default build across both controls' travel, then every
# other build at a spread of settings.
SETTINGS = [
    (2, 0.0, 0.5), (2, 0.5, 0.5), (2, 1.0, 0.5), (2, 0.5, 0.0), (2, 0.5, 1.0), (2, 0.25, 0.75),
    (0, 0.3, 0.7), (1, 0.6, 0.4), (3, 0.5, 0.5), (4, 0.7, 0.2), (4, 1.0, 0.0), (5, 0.5, 0.5),
    (6, 0.5, 0.5), (6, 0.0, 1.0), (7, 0.8, 0.5), (8, 0.2, 0.9), (9, 0.4, 0.3),
]

# A pot end at exactly 0 ohm is not a valid spice resistor; 1 milliohm against
# 100 kohm changes nothing measurable.
MIN_R = 1e-3


def netlist(build, tone, mids):
    r1, c1, c2, rm0, rmp, rt = BUILDS[build]
    control = [".control"]
    for f in FREQS:
        control += ["ac lin 1 %g %g" % (f, f), "print vdb(out)"]
    control += [".endc"]
    values = dict(R1=r1, C1=c1, C2=c2, RM=rm0 + mids * rmp,
                  RA=max(tone * rt, MIN_R), RB=max((1.0 - tone) * rt, MIN_R),
                  CONTROL="\n".join(control))
    text = (HERE / "muff_tone.cir").read_text()
    for key, val in values.items():
        text = text.replace("{%s}" % key, val if isinstance(val, str) else "%.10g" % val)
    return text


def simulate(setting):
    build, tone, mids = setting
    with tempfile.NamedTemporaryFile("w", suffix=".cir", delete=False) as f:
        f.write(netlist(build, tone, mids))
        path = f.name
    try:
        out = subprocess.run(["ngspice", "-b", path], capture_output=True, text=True, timeout=60)
    finally:
        os.unlink(path)
    text = out.stdout + out.stderr
    dbs = [float(v) for v in re.findall(r"vdb\(out\)\s*=\s*([-+0-9.eE]+)", text)]
    if len(dbs) != len(FREQS):
        raise RuntimeError("unexpected ngspice output for %s:\n%s" % (setting, text))
    return [(build, tone, mids, f, db) for f, db in zip(FREQS, dbs)]


def generate():
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
        return [row for rows in pool.map(simulate, SETTINGS) for row in rows]


def format_table(rows):
    lines = ["type,tone,mids,freq,db"] + ["%d,%.4g,%.4g,%g,%.7g" % row for row in rows]
    return "\n".join(lines) + "\n"


def read_table(path):
    lines = path.read_text().strip().split("\n")[1:]
    return [tuple(float(v) for v in line.split(",")) for line in lines]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true",
                    help="simulate afresh and compare with the committed table")
    args = ap.parse_args()
    rows = generate()
    if not args.check:
        TABLE.parent.mkdir(parents=True, exist_ok=True)
        TABLE.write_text(format_table(rows))
        return
    committed = read_table(TABLE)
    fresh = [tuple(float(v) for v in r) for r in rows]
    if len(committed) != len(fresh):
        sys.exit("%s: %d rows committed, %d simulated" % (TABLE.name, len(committed), len(fresh)))
    bad = [(c, f) for c, f in zip(committed, fresh)
           if c[:4] != f[:4] or abs(c[4] - f[4]) > 1e-4]
    for c, f in bad:
        print("committed %s, simulated %s" % (c, f))
    if bad:
        sys.exit("muff tone reference table is out of date: run python3 tools/spice/muff_tone.py")
    print("muff tone reference table matches the simulation (%d points)" % len(fresh))


if __name__ == "__main__":
    main()
