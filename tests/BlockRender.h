#pragma once

// Renders an effect block the way the chain does: in place, block by block.

#include "pedalboard/EffectBase.h"

#include <algorithm>
#include <vector>

namespace kgtest
{
inline void setParam (gsc::EffectBase& block, const char* id, float normalised)
{
    block.getParameterTree().getParameter (id)->setValueNotifyingHost (normalised);
}

/** Processes the channels (all of one length) in blocks of blockSize samples. */
inline void renderBlock (gsc::EffectBase& block, std::vector<std::vector<float>>& channels, int blockSize)
{
    const int numChannels = (int) channels.size();
    const int n = (int) channels[0].size();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    for (int start = 0; start < n; start += blockSize)
    {
        const int len = std::min (blockSize, n - start);
        buffer.setSize (numChannels, len, false, false, true);
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, channels[(size_t) c].data() + start, len);
        block.process (buffer);
        for (int c = 0; c < numChannels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + len, channels[(size_t) c].data() + start);
    }
}

inline void renderMono (gsc::EffectBase& block, std::vector<float>& samples, int blockSize = 512)
{
    std::vector<std::vector<float>> channels { std::move (samples) };
    renderBlock (block, channels, blockSize);
    samples = std::move (channels[0]);
}
} // namespace kgtest
