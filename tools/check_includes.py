#!/usr/bin/env python3
"""Fails when a source file includes one of our headers from a layer, or a folder, above its own.

The layers, lowest first: plugin_base <- framework <- pedalboard <- product. Every
`#include "layer/..."` in a layer's folder must name that layer or one below it. Inside a layer,
each subsystem has its folder, and the folders have an order too (FOLDERS, lowest first): a file
may include from its own folder or from one listed before it. A layer's folder missing from that
list is reported, so that a new folder takes its place in the order.

    check_includes.py [source-root]    check the tree (default: this script's project)
    check_includes.py --self-test      plant upward includes in a scratch tree and check that
                                       they are reported
"""

import pathlib
import re
import sys
import tempfile

LAYERS = ["plugin_base", "framework", "pedalboard", "product"]
FOLDERS = {
    "plugin_base": ["threads", "dsp", "wdft", "io", "params", "state", "presets", "processor", "ui"],
    "framework": ["core", "resources", "look", "dialogs", "audio", "standalone", "meters", "controls",
                  "online", "editor", "panels"],
    "pedalboard": ["graph", "blocks", "presets", "processor"],
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inl"}


def folder_of(parts):
    """The subsystem folder of a path inside a layer (its first part), None for a file at the top."""
    return parts[0] if len(parts) > 1 else None


def wrong_includes(root):
    """(file, line number, included path, why) for every include that runs upward."""
    found = []
    for rank, layer in enumerate(LAYERS):
        folder = root / layer
        if not folder.is_dir():
            continue
        order = FOLDERS.get(layer)
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            own = folder_of(path.relative_to(folder).parts) if order else None
            if own is not None and own not in order:
                found.append((path.relative_to(root), 0, str(path.relative_to(root)),
                              f"folder \"{layer}/{own}\" has no place in the folder order"))
                own = None
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target_parts = match.group(1).split("/")
                target = target_parts[0]
                if target in LAYERS and LAYERS.index(target) > rank:
                    found.append((path.relative_to(root), number, match.group(1), "from a higher layer"))
                elif target == layer and own is not None:
                    other = folder_of(target_parts[1:])
                    if other in order and order.index(other) > order.index(own):
                        found.append((path.relative_to(root), number, match.group(1),
                                      f"from a higher folder ({layer}/{other} is above {layer}/{own})"))
    return found


def check(root):
    found = wrong_includes(root)
    for path, number, target, why in found:
        print(f"{path}:{number}: includes \"{target}\" {why}", file=sys.stderr)
    return 1 if found else 0


def self_test():
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        for layer in LAYERS:
            (root / layer).mkdir()
        for layer, order in FOLDERS.items():
            for name in order:
                (root / layer / name).mkdir()
        (root / "pedalboard" / "graph" / "Fine.cpp").write_text('#include "framework/core/A.h"\n#include "plugin_base/dsp/B.h"\n')
        (root / "product" / "Top.cpp").write_text('#include "pedalboard/presets/C.h"\n')
        (root / "framework" / "editor" / "Down.cpp").write_text('#include "framework/core/E.h"\n#include "framework/editor/F.h"\n')
        if wrong_includes(root):
            print("self-test: a clean tree was reported", file=sys.stderr)
            return 1
        (root / "framework" / "look" / "Bad.cpp").write_text(
            '// one\n#include "plugin_base/dsp/B.h"\n  #include "product/D.h"\n#include "framework/editor/F.h"\n')
        found = [(p, n, t) for p, n, t, _ in wrong_includes(root)]
        expected = [(pathlib.Path("framework/look/Bad.cpp"), 3, "product/D.h"),
                    (pathlib.Path("framework/look/Bad.cpp"), 4, "framework/editor/F.h")]
        if found != expected:
            print(f"self-test: the planted includes were not reported as expected: {found}", file=sys.stderr)
            return 1
        (root / "framework" / "look" / "Bad.cpp").unlink()
        (root / "framework" / "stray").mkdir()
        (root / "framework" / "stray" / "G.h").write_text("\n")
        if [p for p, *_ in wrong_includes(root)] != [pathlib.Path("framework/stray/G.h")]:
            print("self-test: a folder outside the order was not reported", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        sys.exit(self_test())
    default_root = pathlib.Path(__file__).resolve().parent.parent
    sys.exit(check(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default_root))
