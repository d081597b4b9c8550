#pragma once

#include "pedalboard/EffectBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace muff_blocks
{
/** Sets a block parameter to a value in its own units. */
inline void set (gsc::EffectBase& block, const char* id, float value)
{
    auto* p = block.getParameterTree().getParameter (id);
    jassert (p != nullptr);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Processes a mono signal through the block in place, in blocks of the prepared size. */
inline void render (gsc::EffectBase& block, std::vector<float>& x, int blockSize)
{
    juce::ScopedNoDenormals noDenormals;
    for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min<size_t> ((size_t) blockSize, x.size() - start);
        float* ch[] = { x.data() + start };
        juce::AudioBuffer<float> buffer (ch, 1, n);
        block.processNode (buffer);
    }
}
} // namespace muff_blocks
