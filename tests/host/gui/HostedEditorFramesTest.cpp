// The built plug-in's editor, hosted through JUCE's plug-in hosting with a tone running through
// it: frames are drawn while the editor shows, and none once the host hides or closes it.
// Frames are counted as wake-ups of the editor's render thread ("Renderer"), from /proc. The
// host destroys its window before the editor, as hosts do: no X error of the plug-in's own
// connections may reach the host's error handler.

#include <gtest/gtest.h>

// The host's own X connection is declared only with X's headers (after GoogleTest's: X's
// None is a macro).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "PlainVst2Host.h"
#include "support/DesktopHarness.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"
#include "support/ToneFeeder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace
{
/** Voluntary context switches of this process's threads named `name`, and how many there are. */
std::pair<long, int> wakeUps (const juce::String& name)
{
    long total = 0;
    int threads = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        const auto task = entry.getFile();
        if (task.getChildFile ("comm").loadFileAsString().trim() != name)
            continue;
        ++threads;
        std::ifstream status (task.getChildFile ("status").getFullPathName().toStdString());
        std::string line;
        while (std::getline (status, line))
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol (line.substr (24));
    }
    return { total, threads };
}

long renderWakeUpsOver (int ms)
{
    const auto before = wakeUps ("Renderer").first;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    return wakeUps ("Renderer").first - before;
}

/** Whether the render thread wakes `count` times within timeoutMs: a loaded machine slows the
    frames down, the test asks only that they come. */
bool renderWakesUp (long count, int timeoutMs = 10000)
{
    const auto before = wakeUps ("Renderer").first;
    return pumpMessagesUntil ([&] { return wakeUps ("Renderer").first - before >= count; }, timeoutMs);
}

/** Whether the render thread falls quiet (no wake-up for 300 ms) within timeoutMs. On a loaded
    machine the frames in flight and the message thread's next tick finish late: with a dozen
    GUI tests on two cores, the last frames came up to 1.5 s after the hide. */
bool renderFallsQuiet (int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
        if (renderWakeUpsOver (300) == 0)
            return true;
    return false;
}

struct Format
{
    const char* name;
    const char* file;
};

class HostedEditorFrames : public ::testing::TestWithParam<Format>
{
};

TEST_P (HostedEditorFrames, DrawnWhileShownNoneWhileHiddenOrClosed)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();

    const bool moduleWasLoaded = [file = GetParam().file]
    {
        auto* loaded = dlopen (file, RTLD_NOW | RTLD_NOLOAD);
        if (loaded != nullptr)
            dlclose (loaded);
        return loaded != nullptr;
    }();
    auto* hostDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    const auto& errors = xErrorCounts();
    const auto errorsNotFromTheHost = [&, before = errors.total.load() - errors.from (hostDisplay)]
    { return errors.total.load() - errors.from (hostDisplay) - before; };

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::String error;
    auto instance = createBuiltPlugin (formats, GetParam().name, GetParam().file, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    // The host's audio thread: a 1 kHz tone, a block every 10 ms.
    auto tone = std::make_unique<ToneFeeder> (*instance);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    editor->setVisible (true);
    pumpMessagesUntil ([] { return wakeUps ("Renderer").second > 0; });
    ASSERT_GT (wakeUps ("Renderer").second, 0) << "no render thread";
    EXPECT_TRUE (renderWakesUp (20)) << "20 frames with a tone and the editor showing";

    // The host hides the editor's window: the frames stop, and stay stopped.
    editor->setVisible (false);
    ASSERT_TRUE (renderFallsQuiet()) << "frames went on after the editor was hidden";
    EXPECT_LE (renderWakeUpsOver (2000), 2) << "frames in 2 s with the editor hidden";

    editor->setVisible (true);
    EXPECT_TRUE (renderWakesUp (20)) << "frames again once shown";

    // The host closes it: the render thread is gone, nothing draws.
    editor->removeFromDesktop();
    editor.reset();
    EXPECT_TRUE (pumpMessagesUntil ([] { return wakeUps ("Renderer").second == 0; })) << "the render thread outlived the editor";

    tone.reset();
    instance->releaseResources();

    // Whatever this host's JUCE did wrong is its own; the plug-in's connections are not. The
    // plug-in puts its filter in front of the handler it finds when its first editor opens:
    // checked when that happened in this test, after this host's handler went in.
    XSync (hostDisplay, False);
    pumpMessagesUntil ([] { return false; }, 300);
    if (moduleWasLoaded)
        std::printf ("X errors not checked: the plug-in was loaded earlier in this process\n");
    else
        EXPECT_EQ (errorsNotFromTheHost(), 0) << "X errors of the plug-in's connections reached the host's handler";
}

// The VST2, through a plain host (JUCE 7.0.5's VST2 hosting cannot prepare it here: below): its
// editor opened into the host's window, a tone through processReplacing on the host's audio
// thread, the host's idle calls on its message thread. The host hides its window: the editor's
// window is no longer viewable, the frames stop.
TEST (PlainHostedVst2EditorFrames, DrawnWhileShownNoneWhileHiddenOrClosed)
{
    if (! canOpenWindows())
        GTEST_SKIP() << "no display";
    installLoggingXErrorHandler();

    plainvst2::Effect effect;
    ASSERT_NE (effect.fx, nullptr);
    ASSERT_NE (effect.fx->flags & effFlagsHasEditor, 0);
    effect.start (48000.0, 512);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> in (2, 512), out (2, 512);
                           long phase = 0;
                           while (! stop)
                           {
                               for (int i = 0; i < 512; ++i, ++phase)
                                   for (int c = 0; c < 2; ++c)
                                       in.setSample (c, i, ToneFeeder::sine1k (phase));
                               effect.fx->processReplacing (effect.fx, const_cast<float**> (in.getArrayOfWritePointers()),
                                                            const_cast<float**> (out.getArrayOfWritePointers()), 512);
                               std::this_thread::sleep_for (std::chrono::milliseconds (10));
                           }
                       });

    juce::Component hostWindow;
    hostWindow.setBounds (40, 40, 1200, 800);
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return hostWindow.isShowing(); }));
    // JUCE's VST2 client on Linux runs its messages, and so its editor, in the host's idle calls
    // while an editor is open; hosts make them many times a second.
    struct IdleCalls : juce::Timer
    {
        explicit IdleCalls (plainvst2::Effect& e) : effect (e) { startTimer (15); }
        ~IdleCalls() override { stopTimer(); }
        void timerCallback() override { effect.call (effEditIdle); }
        plainvst2::Effect& effect;
    };
    effect.call (effEditOpen, 0, 0, hostWindow.getPeer()->getNativeHandle());
    auto idleCalls = std::make_unique<IdleCalls> (effect);
    pumpMessagesUntil ([] { return wakeUps ("Renderer").second > 0; });
    EXPECT_GT (wakeUps ("Renderer").second, 0) << "no render thread";
    EXPECT_TRUE (renderWakesUp (20)) << "20 frames with a tone and the editor showing";

    hostWindow.setVisible (false);
    EXPECT_TRUE (renderFallsQuiet()) << "frames went on after the host hid its window";
    EXPECT_LE (renderWakeUpsOver (2000), 2) << "frames in 2 s with the host's window hidden";

    hostWindow.setVisible (true);
    EXPECT_TRUE (renderWakesUp (20)) << "frames again once shown";

    idleCalls.reset();
    effect.call (effEditClose);
    EXPECT_TRUE (pumpMessagesUntil ([] { return wakeUps ("Renderer").second == 0; })) << "the render thread outlived the editor";
    hostWindow.removeFromDesktop();

    stop = true;
    audio.join();
    effect.stop();
}

// VST3 only: JUCE 7.0.5's VST2 hosting sizes a speaker arrangement as if the header declared
// eight speakers inline; fst-dev's declares a flexible array, so prepareToPlay of a hosted VST2
// writes past its block (valgrind: VstSpeakerConfigurationHolder) in this test host, not in the
// plug-in, whose own arrangements are sized by offsetof.
INSTANTIATE_TEST_SUITE_P (Vst3,
                          HostedEditorFrames,
                          ::testing::Values (Format { "VST3", KG_VST3_MODULE_FILE }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
