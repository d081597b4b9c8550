#!/usr/bin/env python3
"""Reference tables of the overdrive stage and the tone stack from ngspice.

Fills the netlist templates beside this script with component values for several
control settings, runs ngspice in batch mode and writes:

  tests/data/spice/zendrive_ac.csv         gain, voice, freq, dB   (V(out) / V(in))
  tests/data/spice/zendrive_harmonics.csv  gain, voice, amp, h1, h2, h3, h5, thd
  tests/data/spice/baxandall_ac.csv        bass, treble, freq, dB  (V(load) / V(in))

The overdrive block halves its input before the circuit, so `amp` is the block's
input amplitude and the circuit is driven with amp / 2. Harmonic levels are peak
volts at the circuit output (bias removed), THD in percent over harmonics 2..9.

    python3 tools/spice/run_spice.py            # regenerate the tables
    python3 tools/spice/run_spice.py --check    # regenerate into a temp dir, compare
"""
import argparse
import concurrent.futures
import math
import os
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
DATA = ROOT / "tests" / "data" / "spice"

FREQS = [100, 500, 1000, 3000, 10000]
ZEN_AC_SETTINGS = [(0.0, 0.5), (0.5, 0.5), (1.0, 0.5), (0.5, 0.0), (0.5, 1.0)]
ZEN_HARM_SETTINGS = [(0.0, 0.5), (0.5, 0.5), (1.0, 0.5), (0.5, 1.0)]
ZEN_AMPS = [0.01, 0.03, 0.1, 0.3, 1.0]
BAX_SETTINGS = [(0.5, 0.5), (0.0, 0.0), (1.0, 1.0), (0.0, 1.0), (1.0, 0.0), (0.25, 0.75)]


def zen_resistors(gain, voice):
    rgain = 500000.0 * max(0.001, (10.0 ** gain - 1.0) / 9.0)
    rvoice = 1000.0 + 10000.0 * (1.0 - voice)
    return rgain, rvoice


def bax_sections(bass, treble):
    def taper(v):
        return min(max(1.0 - v ** 3.333, 0.01), 0.99)

    def par(x, y):
        return x * y / (x + y)

    pb, pt = taper(bass), taper(treble)
    return dict(RTU=par(pt * 1e5, 1e4), RTL=par((1.0 - pt) * 1e5, 1e3),
                RBU=pb * 1e5, RBL=(1.0 - pb) * 1e5)


def fill(template, values):
    text = (HERE / template).read_text()
    for key, val in values.items():
        text = text.replace("{%s}" % key, val if isinstance(val, str) else "%.10g" % val)
    return text


def run(netlist):
    with tempfile.NamedTemporaryFile("w", suffix=".cir", delete=False) as f:
        f.write(netlist)
        path = f.name
    try:
        out = subprocess.run(["ngspice", "-b", path], capture_output=True, text=True, timeout=120)
    finally:
        os.unlink(path)
    # ngspice exits non-zero after a control-block-only run; the callers check that
    # the expected results are there.
    return out.stdout + out.stderr


def ac_control(node):
    lines = [".control"]
    for f in FREQS:
        lines += ["ac lin 1 %g %g" % (f, f), "print vdb(%s)" % node]
    lines += [".endc"]
    return "\n".join(lines)


def parse_ac(text):
    vals = [float(m) for m in re.findall(r"vdb\([^)]*\)\s*=\s*([-+0-9.eE]+)", text)]
    if len(vals) != len(FREQS):
        raise RuntimeError("unexpected ngspice output:\n" + text)
    return vals


def zen_ac(setting):
    gain, voice = setting
    rgain, rvoice = zen_resistors(gain, voice)
    net = fill("zendrive.cir", dict(RGAIN=rgain, RVOICE=rvoice, AMP=0.0, CONTROL=ac_control("o")))
    return [(gain, voice, f, db) for f, db in zip(FREQS, parse_ac(run(net)))]


def zen_harmonics(job):
    gain, voice, amp = job
    rgain, rvoice = zen_resistors(gain, voice)
    # 25 ms from the operating point settle the voice network; the fourier command
    # analyses the last period.
    control = "\n".join([".options reltol=1e-6 vntol=1e-9 abstol=1e-15", ".control",
                         "set nfreqs=10", "set fourgridsize=1000",
                         "tran 1u 25m 0 1u", "fourier 1k v(o)", ".endc"])
    net = fill("zendrive.cir", dict(RGAIN=rgain, RVOICE=rvoice, AMP=amp / 2.0, CONTROL=control))
    text = run(net)
    mags = {}
    for m in re.finditer(r"^\s*(\d+)\s+([-+0-9.eE]+)\s+([-+0-9.eE]+)\s+([-+0-9.eE]+)", text, re.M):
        mags[int(m.group(1))] = float(m.group(3))
    if not all(k in mags for k in range(1, 10)):
        raise RuntimeError("no fourier table:\n" + text)
    thd = 100.0 * math.sqrt(sum(mags[k] ** 2 for k in range(2, 10))) / mags[1]
    return (gain, voice, amp, mags[1], mags[2], mags[3], mags[5], thd)


def bax_ac(setting):
    bass, treble = setting
    values = bax_sections(bass, treble)
    values["CONTROL"] = ac_control("out")
    return [(bass, treble, f, db) for f, db in zip(FREQS, parse_ac(run(fill("baxandall.cir", values))))]


def write_csv(path, header, rows):
    lines = [",".join(header)] + [",".join("%.9g" % v for v in row) for row in rows]
    path.write_text("\n".join(lines) + "\n")


def read_csv(path):
    lines = path.read_text().strip().split("\n")
    return [[float(v) for v in line.split(",")] for line in lines[1:]]


def generate(outdir):
    outdir.mkdir(parents=True, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        harm_jobs = [(g, v, a) for g, v in ZEN_HARM_SETTINGS for a in ZEN_AMPS]
        harm = pool.map(zen_harmonics, harm_jobs)
        zac = pool.map(zen_ac, ZEN_AC_SETTINGS)
        bac = pool.map(bax_ac, BAX_SETTINGS)
        write_csv(outdir / "zendrive_ac.csv", ["gain", "voice", "freq", "db"], [r for rows in zac for r in rows])
        write_csv(outdir / "baxandall_ac.csv", ["bass", "treble", "freq", "db"], [r for rows in bac for r in rows])
        write_csv(outdir / "zendrive_harmonics.csv", ["gain", "voice", "amp", "h1", "h2", "h3", "h5", "thd"], list(harm))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true",
                    help="simulate into a temporary folder and compare with the committed tables")
    args = ap.parse_args()
    if not args.check:
        generate(DATA)
        return
    with tempfile.TemporaryDirectory() as tmp:
        fresh = pathlib.Path(tmp)
        generate(fresh)
        bad = 0
        for name in ["zendrive_ac.csv", "baxandall_ac.csv", "zendrive_harmonics.csv"]:
            old, new = read_csv(DATA / name), read_csv(fresh / name)
            if len(old) != len(new):
                print("%s: %d rows committed, %d simulated" % (name, len(old), len(new)))
                bad += 1
                continue
            for a, b in zip(old, new):
                for x, y in zip(a, b):
                    if abs(x - y) > 1e-4 * max(abs(x), abs(y)) + 1e-9:
                        print("%s: committed %s, simulated %s" % (name, a, b))
                        bad += 1
                        break
        if bad:
            sys.exit("reference tables are out of date: run python3 tools/spice/run_spice.py")
        print("reference tables match the simulation")


if __name__ == "__main__":
    main()
