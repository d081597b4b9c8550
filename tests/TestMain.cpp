#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#if KG_UNIT_TEST_MAIN
 #include "framework/core/PresetsRootFolder.h"
#endif

#include <cstdlib>

// Every test binary runs with JUCE initialised and the main thread as the message thread, as a
// host would run the plug-in. Per-user files go to a private folder, never the user's own.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto configHome = TempFolder::uniqueFolder ("kg_test_config_");
    configHome.createDirectory();
    setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
#if KG_UNIT_TEST_MAIN
    cmn::overridePresetsRootFolder (configHome.getChildFile ("presets"));
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }
    configHome.deleteRecursively();
    return result;
}
