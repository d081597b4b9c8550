#include <gtest/gtest.h>
#include "product/GrindstoneProcessor.h"

TEST (GrindstoneProcessor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    GrindstoneProcessor p;
    using L = juce::AudioProcessor::BusesLayout;
    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        L l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1())));
}
