/*
 * Turns one entry of the embedded resource table into bytes: a plain copy when the stored and full
 * sizes match, otherwise inflation into a block grown to at least the full size.
 */
#include "framework/resources/ProductResources.h"

namespace cmn
{
bool loadResourceEntry (const unsigned char* data, int storedSize, int fullSize, juce::MemoryBlock& block)
{
    if (fullSize < 0 || storedSize < 0 || (data == nullptr && storedSize > 0))
        return false;

    if (storedSize == fullSize)
    {
        block.replaceAll (data, (size_t) fullSize);
        return true;
    }

    // The block only grows, so a larger block keeps its size and its extra tail bytes.
    if (block.getSize() < (size_t) fullSize)
        block.setSize ((size_t) fullSize);

    juce::MemoryInputStream stored (data, (size_t) storedSize, false);
    juce::GZIPDecompressorInputStream inflater (stored);

    int produced = 0;
    // Reads until fullSize bytes have arrived or the stream stops. A stream that ends short leaves
    // produced below fullSize, and the call returns false.
    while (produced < fullSize)
    {
        const auto got = inflater.read (static_cast<char*> (block.getData()) + produced, fullSize - produced);
        if (got <= 0)
            break;
        produced += got;
    }
    return produced == fullSize;
}

bool loadProductResource (int resourceId, juce::MemoryBlock& block)
{
    const auto fullSize = productResourceSize (resourceId);
    if (fullSize < 0)
        return false;
    return loadResourceEntry (productResourceData (resourceId), productResourceStoredSize (resourceId), fullSize, block);
}
} // namespace cmn
