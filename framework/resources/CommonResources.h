#pragma once

namespace cmn
{
/** The framework's common resource table (SVG icons, seasonal overlays and a few images),
    generated from resources/resources.cmake. An id that the table does not list gives the
    product table's values (ProductResources.h), so one lookup reaches every embedded resource.
    Sizes as in the product table: equal sizes mean the data is the resource itself, otherwise a
    zlib stream of the full size; an id without an entry anywhere gives no data and size -1. */
const unsigned char* getCommonResourceData (int resourceId);
int getCommonResourceStoredSize (int resourceId);
int getCommonResourceSize (int resourceId);
} // namespace cmn
