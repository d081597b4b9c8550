#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** The product's embedded resource table, generated from resources/resources.cmake. For an id
    without an entry: no data and size -1. When the stored size equals the full size the data is
    the resource itself, otherwise a zlib stream that inflates to exactly the full size. */
const unsigned char* productResourceData (int resourceId);
int productResourceStoredSize (int resourceId);
int productResourceSize (int resourceId);

/** Loads one embedded product resource into `block`: copied when stored plain, inflated when
    stored compressed. False when the id names no resource or the data does not inflate to its
    recorded size. Ids 1 to 21 are the factory preset blobs, 36 the product logo. */
bool loadProductResource (int resourceId, juce::MemoryBlock& block);

/** Loads one table entry as loadProductResource does: a copy when the sizes are equal, else
    the inflated stream, true only when exactly fullSize bytes came out. A block larger than
    the resource keeps its size. */
bool loadResourceEntry (const unsigned char* data, int storedSize, int fullSize, juce::MemoryBlock& block);
} // namespace cmn
