#pragma once

#include "pedalboard/graph/EffectBase.h"

namespace gsc
{

/** The graph's fixed entry node: no input port, one Audio output port that
    carries the buffer the chain hands it. Not registered: never created from
    stored state, only read into. */
class InputProcessor : public EffectBase
{
public:
    static constexpr const char* typeUid = "33B2FF10-84EF-4858-93A2-84F33E90DE3C";
    static constexpr int category = fixedNode;

    explicit InputProcessor (juce::UndoManager* undoManager);

    int getCategory() const override { return category; }
    juce::String getTypeUid() const override { return typeUid; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&) override {}
};

} // namespace gsc
