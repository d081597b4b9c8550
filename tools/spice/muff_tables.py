#!/usr/bin/env python3
"""Simulates the fuzz stage netlist with ngspice and writes the reference tables the fuzz
block tests compare against.

    tools/spice/muff_tables.py [output-dir]
    tools/spice/muff_tables.py --check


Reads tests/data/muff/muff_stage.cir and writes muff_cases.csv, muff_ac.csv and
muff_four.csv into tests/data/muff/ (or the given directory). For every case: the
small-signal gain of the whole path at 100 Hz to 10 kHz (AC analysis around the operating
point), and the Fourier analysis of the last period of a 60 ms transient of a 1 kHz sine at
0.01 to 1 V (magnitudes of harmonics 1, 2, 3, 5 and the THD over harmonics 2 to 9).
With --check it simulates into a temporary directory and fails when a figure differs from
the committed tables (0.01 dB, or 0.1 % of a magnitude), so CI notices stale tables.
Runs the cases in parallel; a few seconds on two cores.
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.normpath(os.path.join(HERE, "..", "..", "tests", "data", "muff"))
NETLIST = os.path.join(DATA, "muff_stage.cir")

VT = 0.02585
K = 1.0 / VT
FREQS = [100, 500, 1000, 3000, 10000]
AMPLITUDES = [0.01, 0.03, 0.1, 0.3, 1.0]
LEVEL = 4.4668365  # +13 dB


def skewed(start, end, centre, p):
    import math
    skew = math.log(0.5) / math.log((centre - start) / (end - start))
    return start + (end - start) * p ** (1.0 / skew)


DEFAULT_FC = skewed(500.0, 22000.0, 1200.0, 0.65)

# name, stages, symmetric, capacitor, k1, k2, cut-off, input gain
CASES = [
    ("drive_270p", 1, 1, 270e-12, K, K, DEFAULT_FC, 1.0),
    ("drive_470p", 1, 1, 470e-12, K, K, DEFAULT_FC, 1.0),
    ("drive_670p", 1, 1, 670e-12, K, K, DEFAULT_FC, 1.0),
    ("drive_bright", 1, 1, 470e-12, K, K, 22000.0, 2.0),
    ("drive_two_stages", 2, 1, 470e-12, K, K, DEFAULT_FC, 1.0),
    ("clip_470p", 1, 0, 470e-12, K, K, DEFAULT_FC, 1.0),
    ("clip_0p", 1, 0, 0.0, K, K, DEFAULT_FC, 1.0),
    ("clip_940p", 1, 0, 940e-12, K, K, DEFAULT_FC, 1.0),
    ("clip_asymmetric", 1, 0, 470e-12, 1.5 * K, 0.5 * K, DEFAULT_FC, 1.0),
    ("clip_one_sided", 1, 0, 470e-12, 0.0, K, DEFAULT_FC, 1.0),
]


def deck(case):
    name, stages, _, cs, k1, k2, fc, gain = case
    sub = "muffpath2" if stages == 2 else "muffpath"
    outgain = LEVEL if stages % 2 == 0 else -LEVEL
    params = f"fc={fc!r} gain={gain!r} cs={cs!r} k1={k1!r} k2={k2!r} outgain={outgain!r}"
    lines = [f"* {name}", f".include {NETLIST}"]
    lines.append("Vac ina 0 DC 0 AC 1")
    lines.append(f"Xa ina outa {sub} {params}")
    for i, a in enumerate(AMPLITUDES):
        lines.append(f"V{i} in{i} 0 DC 0 SIN(0 {a!r} 1k)")
        lines.append(f"X{i} in{i} out{i} {sub} {params}")
    lines += [".control", "set fourgridsize=4096", "set polydegree=3"]
    for f in FREQS:
        lines += [f"ac lin 1 {f} {f}", "let g = vdb(outa)", f'echo "ac {f} $&g"']
    lines.append("tran 1u 60m 0 1u")
    for i in range(len(AMPLITUDES)):
        lines += [f'echo "four {i}"', f"fourier 1k v(out{i})"]
    lines += [".endc", ".end", ""]
    return "\n".join(lines)


def simulate(case):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "deck.cir")
        with open(path, "w") as f:
            f.write(deck(case))
        out = subprocess.run(["ngspice", "-b", path], capture_output=True, text=True).stdout
    ac = [(float(m.group(1)), float(m.group(2))) for m in re.finditer(r"^ac (\S+) (\S+)$", out, re.M)]
    four = []
    for block in re.split(r"^four (\d+)$", out, flags=re.M)[1:][1::2]:
        thd = float(re.search(r"THD:\s*(\S+)\s*%", block).group(1))
        mags = {int(m.group(1)): float(m.group(3))
                for m in re.finditer(r"^\s*(\d)\s+(\S+)\s+(\S+)\s+\S+\s+\S+\s+\S+\s*$", block, re.M)}
        four.append((mags[1], mags[2], mags[3], mags[5], thd))
    if len(ac) != len(FREQS) or len(four) != len(AMPLITUDES):
        raise RuntimeError(f"unexpected ngspice output for {case[0]}:\n{out}")
    return case, ac, four


def compare(fresh_dir):
    bad = []
    for name in ("muff_cases.csv", "muff_ac.csv", "muff_four.csv"):
        with open(os.path.join(DATA, name)) as f:
            old = [line.strip().split(",") for line in f if line.strip()]
        with open(os.path.join(fresh_dir, name)) as f:
            new = [line.strip().split(",") for line in f if line.strip()]
        if len(old) != len(new):
            bad.append(f"{name}: {len(old)} rows committed, {len(new)} simulated")
            continue
        for a, b in zip(old[1:], new[1:]):
            for x, y in zip(a, b):
                try:
                    fx, fy = float(x), float(y)
                except ValueError:
                    if x != y:
                        bad.append(f"{name}: {a} vs {b}")
                    continue
                tol = 0.01 if name == "muff_ac.csv" else 1e-3 * max(abs(fx), abs(fy)) + 1e-12
                if abs(fx - fy) > tol:
                    bad.append(f"{name}: {a} vs {b}")
                    break
    for line in bad:
        print(line)
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--check"]:
        with tempfile.TemporaryDirectory() as tmp:
            write_tables(tmp)
            return compare(tmp)
    write_tables(sys.argv[1] if len(sys.argv) > 1 else DATA)
    return 0


def write_tables(outdir):
    os.makedirs(outdir, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = list(pool.map(simulate, CASES))
    with open(os.path.join(outdir, "muff_cases.csv"), "w") as f:
        f.write("case,stages,symmetric,capacitor_f,k1,k2,cutoff_hz,input_gain\n")
        for (name, stages, sym, cs, k1, k2, fc, gain), _, _ in results:
            f.write(f"{name},{stages},{sym},{cs:.6g},{k1:.8g},{k2:.8g},{fc:.8g},{gain:.8g}\n")
    with open(os.path.join(outdir, "muff_ac.csv"), "w") as f:
        f.write("case,freq_hz,gain_db\n")
        for case, ac, _ in results:
            for freq, g in ac:
                f.write(f"{case[0]},{freq:g},{g:.6f}\n")
    with open(os.path.join(outdir, "muff_four.csv"), "w") as f:
        f.write("case,amplitude_v,h1_v,h2_v,h3_v,h5_v,thd_percent\n")
        for case, _, four in results:
            for a, (h1, h2, h3, h5, thd) in zip(AMPLITUDES, four):
                f.write(f"{case[0]},{a:g},{h1:.6e},{h2:.6e},{h3:.6e},{h5:.6e},{thd:.6f}\n")


if __name__ == "__main__":
    sys.exit(main())
