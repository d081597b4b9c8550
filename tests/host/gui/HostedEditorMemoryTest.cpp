// A host opens and closes the built plug-in's editor all day, with audio running: after 200
// cycles its resident memory is where it was after the first. Read from /proc, as a user's
// system monitor would; the cycles run in this test host, through JUCE's hosting (VST3) and a
// plain dlopen host (VST2).

#include <gtest/gtest.h>

#include "gui/HostedEditorWatch.h"
#include "support/DesktopHarness.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"
#include "support/ToneFeeder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace
{
constexpr int cycles = 200;
constexpr long allowedGrowthKb = 10 * 1024;

long residentKb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

/** Resident memory once what a closed editor left in flight has gone: JUCE's image cache keeps an
    unused image for 5 s, and the plug-in gives freed pages back after its editor's deletion. Read
    each second after `minMs` until it moves by less than 256 kB, for at most 30 s. */
long settledResidentKb (int minMs)
{
    pumpMessagesUntil ([] { return false; }, minMs);
    long last = residentKb();
    for (int i = 0; i < 30; ++i)
    {
        pumpMessagesUntil ([] { return false; }, 1000);
        const long now = residentKb();
        if (std::abs (now - last) < 256)
            return now;
        last = now;
    }
    return last;
}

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
            afterFirst = settledResidentKb (6000);
        if (cycle % 50 == 0)
            std::printf ("cycle %d: resident %ld kB\n", cycle, residentKb());
    }
    const long afterAll = settledResidentKb (6000);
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

    juce::Component hostWindow;
    hostWindow.setBounds (40, 40, 1200, 800);
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return hostWindow.isShowing(); }));

    expectFlatOverCycles ([&] (int cycle)
                          {
                              ASSERT_NE (effect.call (effEditOpen, 0, 0, hostWindow.getPeer()->getNativeHandle()), 0);
                              {
                                  plainvst2::IdleCalls idleCalls (effect);
                                  ASSERT_TRUE (editorDrew()) << "no frame in cycle " << cycle;
                              }
                              effect.call (effEditClose);
                          });
    hostWindow.removeFromDesktop();
    audio.reset();
    effect.stop();
}
} // namespace
