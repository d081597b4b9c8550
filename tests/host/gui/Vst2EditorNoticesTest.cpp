// A plain VST2 host opens the built plug-in's editor into its window and idles it: opening an
// editor is no edit, so the host hears no parameter change, gesture or display update, also
// when the host set a pedal parameter and a state before.

#include <gtest/gtest.h>

#include "Vst2HostNotices.h"
#include "gui/HostedEditorWatch.h"
#include "support/DesktopHarness.h"

#include <memory>

TEST (Vst2EditorNotices, OpeningAndIdlingTheEditorTellsTheHostNothing)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();
    using namespace plainvst2;

    Effect effect (noticeCountingCallback);
    ASSERT_NE (effect.fx, nullptr);
    effect.start (48000.0, 512);
    auto audio = std::make_unique<ToneThread> (effect);

    // A project's state, then the host's own value for a pedal parameter ("Mode", the slot after
    // "Sustain"), as its automation would set it.
    const auto chunk = effect.chunk();
    ASSERT_FALSE (chunk.empty());
    effect.call (effSetChunk, 0, (VstIntPtr) chunk.size(), const_cast<char*> (chunk.data()));
    effect.fx->setParameter (effect.fx, 12, 1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    HostWindow hostWindow;
    auto* const window = hostWindow.waitForNativeHandle();
    ASSERT_NE (window, nullptr);

    clearNoticesHeard();
    ASSERT_NE (effect.call (effEditOpen, 0, 0, window), 0);
    {
        IdleCalls idleCalls (effect);
        ASSERT_TRUE (renderWakesUp (3)) << "the editor drew";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    }
    for (size_t i = 0; i < numChangeNotices; ++i)
        EXPECT_EQ (noticesHeard[i].load(), 0) << changeNotices[i].name;
    EXPECT_FLOAT_EQ (effect.fx->getParameter (effect.fx, 12), 1.0f) << "the host's value stays";

    effect.call (effEditClose);
    audio.reset();
    effect.stop();
}
