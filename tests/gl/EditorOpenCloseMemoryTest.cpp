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

// A host opens and closes editors all day: each cycle must give back what it took, to the system
// too (freed pages that the allocator keeps count against the host all the same).
TEST (EditorOpenClose, TwoHundredCyclesWithAudioRunningLeaveResidentMemoryFlat)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: resident sizes mean nothing here";
#endif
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
    // As after the first cycle: caches kept for a while after their last use (JUCE's image
    // cache holds an unused image for 5 s) give back what they held.
    pumpMessagesUntil ([] { return false; }, 6000);
    const long afterAll = residentKb();
    std::printf ("resident after the first cycle: %ld kB, after %d: %ld kB (%+ld kB)\n", afterFirst, cycles, afterAll,
                 afterAll - afterFirst);
    EXPECT_LE (afterAll - afterFirst, 10 * 1024);
}
