// A host opens and closes the built plug-in's editor all day, with audio running: after 200
// cycles its resident memory is where it was after the first. Read from /proc, as a user's
// system monitor would; the cycles run in this test host, through JUCE's hosting (VST3) and a
// plain dlopen host (VST2).

#include <gtest/gtest.h>

#include "gui/HostedEditorWatch.h"
#include "support/DesktopHarness.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"
#include "support/ProcessMemory.h"
#include "support/ToneFeeder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace
{
constexpr int cycles = 200;
constexpr long allowedGrowthKb = 10 * 1024;

/** Runs `openDrawClose` (one editor opened, drawn at least once, closed) `cycles` times and checks
    the resident memory after the last against that after the first. */
void expectFlatOverCycles (const std::function<void (int cycle)>& openDrawClose)
{
    long afterFirst = 0;
    for (int cycle = 1; cycle <= cycles && ! ::testing::Test::HasFatalFailure(); ++cycle)
    {
        openDrawClose (cycle);
        pumpMessagesUntil ([] { return false; }, 20);
        if (cycle == 1)
            afterFirst = settledKb (residentKb, 6000, 256);
        if (cycle % 50 == 0)
            std::printf ("cycle %d: resident %ld kB\n", cycle, residentKb());
    }
    const long afterAll = settledKb (residentKb, 6000, 256);
    std::printf ("resident after the first cycle: %ld kB, after %d: %ld kB (%+ld kB)\n", afterFirst, cycles, afterAll,
                 afterAll - afterFirst);
    EXPECT_LE (afterAll - afterFirst, allowedGrowthKb);
}

/** Whether the editor's render thread started and woke at least twice: it drew. */
bool editorDrew()
{
    return pumpMessagesUntil ([] { return wakeUps ("Renderer").second > 0; }) && renderWakesUp (2);
}

TEST (HostedEditorOpenClose, Vst3TwoHundredCyclesWithAudioKeepResidentMemoryFlat)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::String error;
    auto instance = createBuiltPlugin (formats, "VST3", KG_VST3_MODULE_FILE, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    ToneFeeder tone (*instance);

    expectFlatOverCycles ([&] (int cycle)
                          {
                              std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
                              ASSERT_NE (editor, nullptr);
                              editor->setTopLeftPosition (40, 40);
                              editor->addToDesktop (0);
                              editor->setVisible (true);
                              ASSERT_TRUE (editorDrew()) << "no frame in cycle " << cycle;
                              editor->removeFromDesktop();
                          });
    instance->releaseResources();
}

TEST (HostedEditorOpenClose, Vst2TwoHundredCyclesWithAudioKeepResidentMemoryFlat)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();

    plainvst2::Effect effect;
    ASSERT_NE (effect.fx, nullptr);
    effect.start (48000.0, 512);
    auto audio = std::make_unique<plainvst2::ToneThread> (effect);

    plainvst2::HostWindow hostWindow;
    auto* const window = hostWindow.waitForNativeHandle();
    ASSERT_NE (window, nullptr);

    expectFlatOverCycles ([&] (int cycle)
                          {
                              ASSERT_NE (effect.call (effEditOpen, 0, 0, window), 0);
                              {
                                  plainvst2::IdleCalls idleCalls (effect);
                                  ASSERT_TRUE (editorDrew()) << "no frame in cycle " << cycle;
                              }
                              effect.call (effEditClose);
                          });
    audio.reset();
    effect.stop();
}
} // namespace
