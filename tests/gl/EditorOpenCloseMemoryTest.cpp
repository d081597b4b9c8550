#include <gtest/gtest.h>

#include "framework/resources/SettingsFile.h"
#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"
#include "support/MessagePump.h"
#include "support/ToneFeeder.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live bytes (GCC ships the function, not its header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
    #include <malloc.h>
#endif
#include <atomic>
#include <cmath>
#include <cstdlib>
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

/** Bytes the process holds allocated (live blocks, not what the allocator keeps free). */
long heapInUseKb()
{
#if defined(__SANITIZE_ADDRESS__)
    return (long) (__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const auto m = mallinfo2();
    return (long) ((m.uordblks + m.hblkhd) / 1024);
#endif
}

/** The heap in use once it has settled: what was started in the background (images and fonts
    loading, caches expiring, frames in flight) has landed or gone. It is read each second until
    it moves by less than 64 kB, for at least `minMs` and at most 30 s: on a loaded machine (six
    test programs at once) that work took longer than a fixed wait allowed. */
long settledHeapKb (int minMs)
{
    pumpMessagesUntil ([] { return false; }, minMs);
    long last = heapInUseKb();
    for (int i = 0; i < 30; ++i)
    {
        pumpMessagesUntil ([] { return false; }, 1000);
        const long now = heapInUseKb();
        if (std::abs (now - last) < 64)
            return now;
        last = now;
    }
    return last;
}
} // namespace

// A host opens and closes editors all day: each cycle must give back what it took. Checked on
// the heap's live blocks, which is what the editor could keep; resident memory is printed too,
// but glibc keeps some freed pages however they are trimmed, and from run to run it ends
// between 0 and about 25 MB above the first cycle.
TEST (EditorOpenClose, TwoHundredCyclesWithAudioRunningLeaveTheHeapFlat)
{
    cmn::SettingsFile::getInstance()->setValue ("view_mode", 0);
    GrindstoneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    ToneFeeder feeder (processor);

    long afterFirst = 0, heapAfterFirst = 0;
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
            heapAfterFirst = settledHeapKb (5000);
            afterFirst = residentKb();
        }
        if (cycle % 25 == 0)
            std::printf ("cycle %d: resident %ld kB, heap %ld kB\n", cycle, residentKb(), heapInUseKb());
    }
    // As after the first cycle: caches kept for a while after their last use (JUCE's image
    // cache holds an unused image for 5 s) give back what they held.
    const long heapAfterAll = settledHeapKb (6000), afterAll = residentKb();
    std::printf ("resident after the first cycle: %ld kB, after %d: %ld kB (%+ld kB)\n", afterFirst, cycles, afterAll,
                 afterAll - afterFirst);
    std::printf ("heap in use after the first cycle: %ld kB, after %d: %ld kB (%+ld kB)\n", heapAfterFirst, cycles,
                 heapAfterAll, heapAfterAll - heapAfterFirst);
    EXPECT_LE (heapAfterAll - heapAfterFirst, 4 * 1024) << "about 20 kB kept per editor";
}
