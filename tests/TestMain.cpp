#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test binary runs with JUCE initialised and the main thread as the
// message thread, as a host would run the plug-in.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
