#include "support/SelfChild.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#if KG_UNIT_TEST_MAIN
 #include "framework/core/PresetsRootFolder.h"
#endif

#include <cstdlib>
#include <fstream>

namespace
{
/** A child of selfChild: its peak resident memory (VmHWM, of this program alone) for the parent. */
void reportPeakResidentMemory()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
        {
            std::ofstream (selfChild::peakReportOf (::getpid())) << std::strtol (line.c_str() + 6, nullptr, 10) << "\n";
            return;
        }
}
} // namespace

// Every test binary runs with JUCE initialised and the main thread as the message thread, as a
// host would run the plug-in. Per-user files go to a private folder, never the user's own.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (std::getenv (selfChild::peakReportVariable) != nullptr)
    {
        unsetenv (selfChild::peakReportVariable); // its own children report to it, not to its parent
        std::atexit (reportPeakResidentMemory);
    }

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
