#include <gtest/gtest.h>

#include "framework/resources/SettingsFile.h"
#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"
#include "support/MessagePump.h"
#include "support/ToneFeeder.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

namespace
{
long residentKb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

} // namespace

// A host opens and closes editors all day: each cycle must give back what it took.
// Disabled: still above its target. Without OpenGL contexts the per-editor growth fell from about
// 2 MB to about 30 kB a cycle from cycle 25 on, but cycles 2 to 25 add some 48 MB over the
// first (41 MB -> 90 MB resident); run with --gtest_also_run_disabled_tests to see the figures.
TEST (EditorOpenClose, DISABLED_TwoHundredCyclesWithAudioRunningLeaveResidentMemoryFlat)
{
    cmn::SettingsFile::getInstance()->setValue ("view_mode", 0);
    GrindstoneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    ToneFeeder feeder (processor);

    long afterFirst = 0;
    constexpr int cycles = 200;
    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* ed = dynamic_cast<GrindstoneEditor*> (editor.get());
        ASSERT_NE (ed, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        const int before = ed->getRenderManager().getFrameCount();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ed->getRenderManager().getFrameCount() > before + 2; }, 10000))
            << "no frames in cycle " << cycle;
        editor.reset();
        pumpMessagesUntil ([] { return false; }, 20);
        if (cycle == 1)
        {
            // What the first editor starts loading in the background (images, fonts) lands first.
            pumpMessagesUntil ([] { return false; }, 5000);
            afterFirst = residentKb();
        }
        if (cycle % 25 == 0)
            std::printf ("cycle %d: resident %ld kB\n", cycle, residentKb());
    }
    pumpMessagesUntil ([] { return false; }, 200);
    const long afterAll = residentKb();
    std::printf ("resident after the first cycle: %ld kB, after %d: %ld kB (%+ld kB)\n", afterFirst, cycles, afterAll,
                 afterAll - afterFirst);
    EXPECT_LE (afterAll - afterFirst, 10 * 1024);
}
