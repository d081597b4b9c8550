#pragma once

#include "plugin_base/state/DummyProcessor.h"

namespace kvb
{

namespace detail
{
    /** Constructed before the tree state that refers to it. */
    struct DummyProcessorHolder
    {
        DummyProcessor dummyProcessor;
    };
}

/** A lockable holder of one value tree without parameters (copyState / replaceState), built
    over a processor of its own and without an undo manager. */
class NonParamsValueTreeState : private detail::DummyProcessorHolder,
                                public juce::AudioProcessorValueTreeState
{
public:
    explicit NonParamsValueTreeState (const juce::Identifier& type)
        : juce::AudioProcessorValueTreeState (dummyProcessor, nullptr, type, {})
    {
    }
};

} // namespace kvb
