#!/usr/bin/env python3
"""Fails when a source file includes one of our headers from a layer above its own.

The layers, lowest first: plugin_base <- framework <- pedalboard <- product. Every
`#include "folder/..."` in a layer's folder must name that layer or one below it.

    check_includes.py [source-root]    check the tree (default: this script's project)
    check_includes.py --self-test      plant an upward include in a scratch tree and
                                       check that it is reported
"""

import pathlib
import re
import sys
import tempfile

LAYERS = ["plugin_base", "framework", "pedalboard", "product"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inl"}


def upward_includes(root):
    """(file, line number, included path) for every include that runs upward."""
    found = []
    for rank, layer in enumerate(LAYERS):
        folder = root / layer
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1).split("/", 1)[0]
                if target in LAYERS and LAYERS.index(target) > rank:
                    found.append((path.relative_to(root), number, match.group(1)))
    return found


def check(root):
    found = upward_includes(root)
    for path, number, target in found:
        print(f"{path}:{number}: includes \"{target}\" from a higher layer", file=sys.stderr)
    return 1 if found else 0


def self_test():
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        for layer in LAYERS:
            (root / layer).mkdir()
        (root / "pedalboard" / "Fine.cpp").write_text('#include "framework/A.h"\n#include "plugin_base/B.h"\n')
        (root / "product" / "Top.cpp").write_text('#include "pedalboard/C.h"\n')
        if upward_includes(root):
            print("self-test: a clean tree was reported", file=sys.stderr)
            return 1
        (root / "framework" / "Bad.cpp").write_text('// one\n#include "plugin_base/B.h"\n  #include "product/D.h"\n')
        found = upward_includes(root)
        if found != [(pathlib.Path("framework/Bad.cpp"), 3, "product/D.h")]:
            print(f"self-test: the planted include was not reported as expected: {found}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        sys.exit(self_test())
    default_root = pathlib.Path(__file__).resolve().parent.parent
    sys.exit(check(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default_root))
