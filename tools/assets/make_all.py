#!/usr/bin/python3
"""Runs every asset generator, in order, into one folder; or checks the committed assets.

    /usr/bin/python3 tools/assets/make_all.py --painter <kg_paint_assets> --sheet <kg_asset_sheet> <out> [<sheet.png>]
    /usr/bin/python3 tools/assets/make_all.py --painter ... --sheet ... --check <resources> <sheet.png>

To regenerate the committed assets (from the source tree, after building both tools):

    /usr/bin/python3 tools/assets/make_all.py --painter build/tools/kg_paint_assets \\
        --sheet build/tools/kg_asset_sheet resources docs/screenshots/assets_contact_sheet.png

With --check everything is generated into a temporary folder and compared byte for byte with
<resources> and <sheet.png>; any difference, missing or extra file fails.
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The folders under resources/ that the generators own.
GENERATED = ("fonts", "icon_font", "icons", "images")


def generate(painter, sheet, out, sheet_png):
    for script in ("make_fonts.py", "make_icon_font.py", "make_svg_icons.py"):
        subprocess.run([sys.executable, os.path.join(HERE, script), out], check=True)
    subprocess.run([painter, out], check=True, stdout=subprocess.DEVNULL)
    if sheet_png:
        subprocess.run([sheet, out, sheet_png], check=True)


def compare(made, committed, sheet_made, sheet_committed):
    problems = []
    for folder in GENERATED:
        a, b = os.path.join(made, folder), os.path.join(committed, folder)
        made_files = {os.path.relpath(os.path.join(r, f), a) for r, _, fs in os.walk(a) for f in fs}
        committed_files = {os.path.relpath(os.path.join(r, f), b) for r, _, fs in os.walk(b) for f in fs
                           if f != "README.md"}
        problems += [f"{folder}/{f}: not committed" for f in sorted(made_files - committed_files)]
        problems += [f"{folder}/{f}: no generator makes it" for f in sorted(committed_files - made_files)]
        for f in sorted(made_files & committed_files):
            if not filecmp.cmp(os.path.join(a, f), os.path.join(b, f), shallow=False):
                problems.append(f"{folder}/{f}: differs from what the generators make")
    if not filecmp.cmp(sheet_made, sheet_committed, shallow=False):
        problems.append(f"{sheet_committed}: differs from what the contact sheet tool makes")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--painter", required=True)
    parser.add_argument("--sheet", required=True)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("out")
    parser.add_argument("sheet_png", nargs="?")
    args = parser.parse_args()

    if not args.check:
        for folder in GENERATED:
            shutil.rmtree(os.path.join(args.out, folder), ignore_errors=True)
        generate(args.painter, args.sheet, args.out, args.sheet_png)
        return 0

    with tempfile.TemporaryDirectory(prefix="kg_assets_") as tmp:
        sheet_png = os.path.join(tmp, "sheet.png")
        generate(args.painter, args.sheet, tmp, sheet_png)
        problems = compare(tmp, args.out, sheet_png, args.sheet_png)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
