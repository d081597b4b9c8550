// What a plain VST2 host hears from the plug-in while it restores a project: a state restore is
// no edit, so no parameter change, no gesture and no display update may reach the host (a host
// marks its project changed on them).

#include <gtest/gtest.h>

#include "Vst2HostNotices.h"

#include <chrono>
#include <thread>

namespace
{
using namespace plainvst2;

/** Lets the plug-in's message thread deliver what it queued (host display updates are async). */
void settle() { std::this_thread::sleep_for (std::chrono::milliseconds (400)); }
} // namespace

TEST (Vst2HostNotices, RestoringAProjectsChunkTellsTheHostNothingChanged)
{
    // A project's chunk with every parameter away from its default: the ten common ones (which
    // JUCE's parameter tree announces as it replaces them) and the pedal's forwarding slots.
    // Qtractor marked a session changed on the common ones' notices alone, and it always has
    // some: it sets every parameter again from its own 6-digit copy after a load.
    std::vector<char> saved;
    {
        Effect edited (noticeCountingCallback);
        ASSERT_NE (edited.fx, nullptr);
        for (int i = 0; i < edited.fx->numParams; ++i)
            edited.fx->setParameter (edited.fx, i, i % 2 == 0 ? 0.25f : 0.75f);
        settle();
        saved = edited.chunk();
    }
    ASSERT_FALSE (saved.empty());

    struct Row
    {
        const char* name;
        bool started;
    };
    for (const auto& r : { Row { "before the host starts it", false }, Row { "while it runs", true } })
    {
        Effect fx (noticeCountingCallback);
        ASSERT_NE (fx.fx, nullptr);
        if (r.started)
            fx.start (48000.0, 512);
        settle();
        clearNoticesHeard();

        fx.call (effSetChunk, 0, (VstIntPtr) saved.size(), saved.data());
        for (int i = 0; i < 10; ++i)
            fx.call (effEditIdle);
        settle();

        for (size_t i = 0; i < numChangeNotices; ++i)
            EXPECT_EQ (noticesHeard[i].load(), 0) << r.name << ": " << changeNotices[i].name;
        if (r.started)
            fx.stop();
    }
}
