#pragma once

#include "pedalboard/graph/EffectBase.h"

namespace gsc
{

/** The graph's fixed exit node: one Audio input port, no output port. Processing
    records the buffer it is handed in port-buffer slot 0, which the chain takes
    as the graph's output. Not registered. */
class OutputProcessor : public EffectBase
{
public:
    static constexpr const char* typeUid = "647C342B-348E-4BD1-830C-424DE2A9F6E3";
    static constexpr int category = fixedNode;

    explicit OutputProcessor (juce::UndoManager* undoManager);

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>& buffer) override { getPortBuffers().set (0, &buffer); }
};

} // namespace gsc
