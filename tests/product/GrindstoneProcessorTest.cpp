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

TEST (GrindstoneProcessor, EntryBuildsTheProductProcessorWithAGenericEditor)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<GrindstoneProcessor*> (p.get()), nullptr);
    EXPECT_EQ (p->getName(), "Korvane-Grindstone");

    // The host normally closes the editor first; a processor deleted with its editor still
    // open must take the editor down itself.
    auto* editor = p->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor), nullptr);
    EXPECT_EQ (p->getActiveEditor(), editor);
    p.reset();
}
