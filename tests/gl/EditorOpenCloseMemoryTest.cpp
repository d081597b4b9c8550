#include <gtest/gtest.h>

#include "framework/resources/SettingsFile.h"
#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"
#include "support/MessagePump.h"
#include "support/ProcessMemory.h"
#include "support/ToneFeeder.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live bytes (GCC ships the function, not its header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
    #include <malloc.h>
#endif
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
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
} // namespace

// A host opens and closes editors all day: each cycle must give back what it took. Checked on
// the heap's live blocks, which is what the editor could keep; resident memory is printed too,
// but glibc keeps some freed pages however they are trimmed, and from run to run it ends
// between 0 and about 25 MB above the first cycle: without a plug-in wrapper the processor
// decodes the panel's images anew for each editor, on fresh threads. A host's plug-in decodes
// them once; its resident memory is checked in host_memory_tests.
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
            heapAfterFirst = settledKb (heapInUseKb, 5000, 64);
            afterFirst = residentKb();
        }
        if (cycle % 25 == 0)
            std::printf ("cycle %d: resident %ld kB, heap %ld kB\n", cycle, residentKb(), heapInUseKb());
    }
    // As after the first cycle: caches kept for a while after their last use (JUCE's image
    // cache holds an unused image for 5 s) give back what they held.
    const long heapAfterAll = settledKb (heapInUseKb, 6000, 64), afterAll = residentKb();
    std::printf ("resident after the first cycle: %ld kB, after %d: %ld kB (%+ld kB)\n", afterFirst, cycles, afterAll,
                 afterAll - afterFirst);
    std::printf ("heap in use after the first cycle: %ld kB, after %d: %ld kB (%+ld kB)\n", heapAfterFirst, cycles,
                 heapAfterAll, heapAfterAll - heapAfterFirst);
    EXPECT_LE (heapAfterAll - heapAfterFirst, 4 * 1024) << "about 20 kB kept per editor";
}
