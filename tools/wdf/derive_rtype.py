#!/usr/bin/env python3
"""Closed-form scattering matrices of the R-type adaptors of our circuit models.

Each adaptor is a linear network whose ports are terminated, in wave-digital
terms, by a source a_k in series with the port resistance R_k, so that the
current entering the network at port k's plus node is (a_k - v_k) / R_k. The
nodal equations are solved symbolically; the reflected waves are b = 2 v - a,
hence S[i][j] = 2 dv_i/da_j - delta_ij. The up-port resistance is the
resistance seen into the up port with every other port terminated by its own
resistance, which makes S[u][u] zero.

The generated C++ lands between the "generated" markers of the calculator
source files. To regenerate after changing a circuit:

    python3 tools/wdf/derive_rtype.py --write

Without --write the script prints the code and the numeric checks only.
"""
import argparse
import pathlib
import re
import sys

import sympy as sp
from sympy.codegen.ast import float32, real

ROOT = pathlib.Path(__file__).resolve().parents[2]


class Network:
    """Nodes, plain resistors, voltage-controlled voltage sources and ports."""

    def __init__(self, nodes):
        self.nodes = list(nodes)  # non-reference nodes; "gnd" is the reference
        self.resistors = []  # (plus, minus, resistance)
        self.vcvs = []  # (out, gain, ctrl_plus, ctrl_minus): V(out) = gain * V(ctrl)
        self.ports = []  # (plus, minus, resistance symbol)

    def volt(self, vmap, n):
        return 0 if n == "gnd" else vmap[n]

    def solve(self, incident):
        """Node voltages for the given incident waves (one per port)."""
        v = {n: sp.Symbol("V_" + n) for n in self.nodes}
        unknowns = list(v.values())
        kcl = {n: 0 for n in self.nodes}  # sum of currents leaving each node

        def leave(n, current):
            if n != "gnd":
                kcl[n] += current

        for p, m, r in self.resistors:
            i = (self.volt(v, p) - self.volt(v, m)) / r
            leave(p, i)
            leave(m, -i)
        for (p, m, r), a in zip(self.ports, incident):
            i = (a - (self.volt(v, p) - self.volt(v, m))) / r  # entering at p
            leave(p, -i)
            leave(m, i)
        eqs = []
        for k, (out, gain, cp, cm) in enumerate(self.vcvs):
            isrc = sp.Symbol("I_src%d" % k)  # current delivered into node out
            unknowns.append(isrc)
            leave(out, -isrc)
            eqs.append(sp.Eq(self.volt(v, out), gain * (self.volt(v, cp) - self.volt(v, cm))))
        eqs += [sp.Eq(kcl[n], 0) for n in self.nodes]
        sol = sp.solve(eqs, unknowns, dict=True)[0]
        return {n: sol[v[n]] for n in self.nodes}

    def port_voltages(self, vmap):
        return [self.volt(vmap, p) - self.volt(vmap, m) for p, m, _ in self.ports]

    def up_resistance(self, up):
        """Resistance into port `up` with every other port terminated by its resistance."""
        saved = self.ports[up]
        p, m, _ = saved
        # A 1 A source into the up port: the port becomes a huge resistance fed by
        # a source of the same size, whose limit is an ideal current source.
        big = sp.Symbol("Rbig", positive=True)
        self.ports[up] = (p, m, big)
        incident = [0] * len(self.ports)
        incident[up] = big
        vmap = self.solve(incident)
        self.ports[up] = saved
        vu = self.port_voltages(vmap)[up]
        return sp.simplify(sp.limit(vu, big, sp.oo))

    def scattering(self):
        a = [sp.Symbol("a%d" % k) for k in range(len(self.ports))]
        vp = self.port_voltages(self.solve(a))
        n = len(self.ports)
        return [[sp.factor(sp.together(2 * sp.diff(vp[i], a[j]) - (1 if i == j else 0)))
                 for j in range(n)] for i in range(n)]


def zendrive():
    """The op-amp node: ports 0 (O, N) up, 1 (P, gnd), 2 (N, gnd), 3 (O, gnd).
    Op-amp: 1e9 ohm between P and N, X held at 100 (V(P) - V(N)), -0.1 ohm from X to O."""
    Ra, Rb, Rc, Rup = sp.symbols("Ra Rb Rc Rup", positive=True)
    net = Network(["P", "N", "O", "X"])
    net.resistors += [("P", "N", sp.Integer(10) ** 9), ("X", "O", sp.Rational(-1, 10))]
    net.vcvs.append(("X", sp.Integer(100), "P", "N"))
    net.ports += [("O", "N", Rup), ("P", "gnd", Ra), ("N", "gnd", Rb), ("O", "gnd", Rc)]
    return dict(name="zendrive", net=net, up=0, downs=[Ra, Rb, Rc], rup=Rup,
                file="pedalboard/blocks/ZenDriveWDF.cpp",
                checks=[({Ra: 22.16207, Rb: 6104.167, Rc: 1e6}, None)])


def baxandall():
    """The tone-stack bridge: nodes In, Out, B; ports 0 (Out, In), 1 (gnd, Out),
    2 (Out, B), 3 (gnd, B), 4 (B, In), up port 5 (In, gnd)."""
    R = sp.symbols("R0:5", positive=True)
    Rup = sp.Symbol("Rup", positive=True)
    net = Network(["In", "Out", "B"])
    net.ports += [("Out", "In", R[0]), ("gnd", "Out", R[1]), ("Out", "B", R[2]),
                  ("gnd", "B", R[3]), ("B", "In", R[4]), ("In", "gnd", Rup)]
    return dict(name="baxandall", net=net, up=5, downs=list(R), rup=Rup,
                file="pedalboard/blocks/BaxandallWDF.cpp",
                checks=[({R[0]: 1000, R[1]: 2000, R[2]: 3000, R[3]: 4000, R[4]: 5000}, None)])


def cxx(expr):
    code = sp.ccode(expr, type_aliases={real: float32})
    # Integer literals become float literals, so that no arithmetic runs in int or
    # double and large constants do not overflow an int.
    return re.sub(r"(?<![\w.])(\d+)(?![\w.])", lambda m: "%.10gF" % float(m.group(1))
                  if "e" in "%.10g" % float(m.group(1)) or "." in "%.10g" % float(m.group(1))
                  else m.group(1) + ".0F", code)


def generate(circuit):
    net, up, rup = circuit["net"], circuit["up"], circuit["rup"]
    rup_expr = net.up_resistance(up)
    S = net.scattering()
    S[up][up] = sp.Integer(0)
    n = len(S)
    entries = [S[i][j] for i in range(n) for j in range(n)]
    lines = []
    rsubs, rred = sp.cse([rup_expr], symbols=sp.numbered_symbols("r"))
    for sym, e in rsubs:
        lines.append("const float %s = %s;" % (sym, cxx(e)))
    lines.append("const float Rup = %s;" % cxx(rred[0]))
    # The matrix entries are written in terms of Rup, defined above.
    subs, reduced = sp.cse(entries, symbols=sp.numbered_symbols("t"))
    for sym, e in subs:
        lines.append("const float %s = %s;" % (sym, cxx(e)))
    for k, e in enumerate(reduced):
        i, j = divmod(k, n)
        lines.append("S[%d][%d] = %s;" % (i, j, cxx(e)))
    return rup_expr, S, lines


def numeric(circuit, rup_expr, S, values):
    rup = float(rup_expr.subs(values))
    vals = dict(values)
    vals[circuit["rup"]] = rup
    return rup, [[float(e.subs(vals)) for e in row] for row in S]


def write_into(path, lines):
    """Replaces the lines between the generated markers, keeping their indent."""
    src = path.read_text().split("\n")
    begin = [i for i, l in enumerate(src) if l.strip() == "// BEGIN generated by tools/wdf/derive_rtype.py"]
    end = [i for i, l in enumerate(src) if l.strip() == "// END generated by tools/wdf/derive_rtype.py"]
    if len(begin) != 1 or len(end) != 1 or end[0] < begin[0]:
        sys.exit("no generated markers in %s" % path)
    indent = src[begin[0]][: len(src[begin[0]]) - len(src[begin[0]].lstrip())]
    body = [indent + line for line in lines]
    path.write_text("\n".join(src[: begin[0] + 1] + body + src[end[0]:]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--write", action="store_true", help="update the C++ sources")
    ap.add_argument("circuits", nargs="*", default=["zendrive", "baxandall"])
    args = ap.parse_args()
    for name in args.circuits:
        circuit = {"zendrive": zendrive, "baxandall": baxandall}[name]()
        rup_expr, S, lines = generate(circuit)
        for values, _ in circuit["checks"]:
            rup, Sn = numeric(circuit, rup_expr, S, values)
            print("%s: Rup = %.7g" % (name, rup))
            for row in Sn:
                print("  [" + ", ".join("%.7g" % x for x in row) + "]")
        if args.write:
            write_into(ROOT / circuit["file"], lines)
            print("wrote", circuit["file"])
        else:
            print("\n".join(lines))


if __name__ == "__main__":
    main()
