#pragma once

namespace cmn
{
/** The four embedded cuts of Inter. FreeType names them "Inter" "Regular", "Inter" "Bold",
    "Inter SemiBold" "Regular" and "Inter" "Tabular" (Regular with tabular figures). */
enum class InterCut
{
    regular,
    bold,
    semiBold,
    tabular
};

/** One cut's font file as a zlib stream (data, stored size, full size: the arguments of a
    typeface made from an embedded blob), generated from resources/resources.cmake. */
const unsigned char* getInterFontData (InterCut cut);
int getInterFontStoredSize (InterCut cut);
int getInterFontSize (InterCut cut);
} // namespace cmn
