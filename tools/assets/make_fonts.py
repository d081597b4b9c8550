#!/usr/bin/python3
"""Writes the four embedded Inter cuts and their licence into <out>/fonts.

    /usr/bin/python3 tools/assets/make_fonts.py <out>

Regular and Bold are Debian's fonts-inter files as they stand. SemiBold is renamed so that
FreeType reads its family as "Inter SemiBold" (the stock file says "Inter" "Semi Bold").
Tabular is Regular whose digits map to the glyphs of its 'tnum' feature, styled "Tabular" so
that it never compares equal to Regular. Timestamps are kept from the source files, so the
output is the same on every run.
"""
import os
import shutil
import sys

from fontTools.ttLib import TTFont

INTER_DIR = "/usr/share/fonts/opentype/inter"
COPYRIGHT = "/usr/share/doc/fonts-inter/copyright"


def set_names(font, family, style, full, postscript):
    name = font["name"]
    for record in list(name.names):
        if record.nameID in (16, 17, 21, 22):
            name.removeNames(nameID=record.nameID)
    for name_id, text in ((1, family), (2, style), (3, postscript), (4, full), (6, postscript)):
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)


def tabular_digit_glyphs(font):
    """The 'tnum' substitutes of the digits "0" to "9"."""
    gsub = font["GSUB"].table
    cmap = font.getBestCmap()
    digits = {cmap[ord(c)]: c for c in "0123456789"}
    result = {}
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            for sub in gsub.LookupList.Lookup[index].SubTable:
                for source, target in getattr(sub, "mapping", {}).items():
                    if source in digits:
                        result[digits[source]] = target
    if len(result) != 10:
        sys.exit("make_fonts: Inter has no tabular figure for every digit")
    return result


def make_tabular(source, dest):
    font = TTFont(source, recalcTimestamp=False)
    glyphs = tabular_digit_glyphs(font)
    for table in font["cmap"].tables:
        if table.isUnicode():
            for char, glyph in glyphs.items():
                if ord(char) in table.cmap:
                    table.cmap[ord(char)] = glyph
    set_names(font, "Inter", "Tabular", "Inter Tabular", "Inter-Tabular")
    font.save(dest, reorderTables=True)


def make_semibold(source, dest):
    font = TTFont(source, recalcTimestamp=False)
    set_names(font, "Inter SemiBold", "Regular", "Inter SemiBold", "Inter-SemiBold")
    font.save(dest, reorderTables=True)


def write_licence(dest):
    """The OFL text from Debian's copyright file, unindented."""
    lines = open(COPYRIGHT, encoding="utf-8").read().splitlines()
    start = lines.index("License: OFL-1.1")
    out = ["Inter fonts: Copyright 2016-2022 The Inter Project Authors <rasmus@notion.se>",
           "(https://github.com/rsms/inter), as packaged by Debian's fonts-inter.",
           "", "SIL OPEN FONT LICENSE Version 1.1", ""]
    for line in lines[start + 1:]:
        if not line.startswith(" "):
            break
        text = line[1:]
        out.append("" if text == "." else text)
    with open(dest, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_fonts.py <out>")
    out = os.path.join(sys.argv[1], "fonts")
    os.makedirs(out, exist_ok=True)
    for cut in ("Regular", "Bold"):
        shutil.copyfile(os.path.join(INTER_DIR, f"Inter-{cut}.otf"), os.path.join(out, f"Inter-{cut}.otf"))
    make_semibold(os.path.join(INTER_DIR, "Inter-SemiBold.otf"), os.path.join(out, "Inter-SemiBold.otf"))
    make_tabular(os.path.join(INTER_DIR, "Inter-Regular.otf"), os.path.join(out, "Inter-Tabular.otf"))
    write_licence(os.path.join(out, "OFL.txt"))


if __name__ == "__main__":
    main()
