#include "framework/ProductResources.h"

namespace cmn
{
bool loadProductResource (int, juce::MemoryBlock&)
{
    // No resource table is linked in yet.
    return false;
}
} // namespace cmn
