#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** Loads one embedded product resource into `block`: copied when stored plain, inflated when
    stored compressed. False when the id names no resource or the data does not inflate to its
    recorded size. Ids 1 to 21 are the factory preset blobs, 36 the product logo. */
bool loadProductResource (int resourceId, juce::MemoryBlock& block);
} // namespace cmn
