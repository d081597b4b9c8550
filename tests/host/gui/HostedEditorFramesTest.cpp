// The built plug-in's editor, hosted through JUCE's plug-in hosting with a tone running through
// it: frames are drawn while the editor shows, and none once the host hides or closes it.
// Frames are counted as wake-ups of the editor's render thread ("Renderer"), from /proc. The
// host destroys its window before the editor, as hosts do: no X error of the plug-in's own
// connections may reach the host's error handler.

#include <gtest/gtest.h>

// The host's own X connection is declared only with X's headers (after GoogleTest's: X's
// None is a macro).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/HostedEditorWatch.h"
#include "support/DesktopHarness.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"
#include "support/ToneFeeder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

#include <memory>
#include <string>

namespace
{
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

    // The host hides the editor's window: the frames stop, and stay stopped. JUCE's peer leaves
    // the unmap in Xlib's buffer until the connection is next flushed (after 20 s it still sat
    // there): flushed, as a host's event loop does.
    editor->setVisible (false);
    XSync (hostDisplay, False);
    ASSERT_TRUE (renderFallsQuiet()) << "frames went on after the editor was hidden";
    EXPECT_LE (renderWakeUpsOver (2000), 2) << "frames in 2 s with the editor hidden";

    editor->setVisible (true);
    XSync (hostDisplay, False);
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

    auto audio = std::make_unique<plainvst2::ToneThread> (effect);

    plainvst2::HostWindow hostWindow;
    auto* const window = hostWindow.waitForNativeHandle();
    ASSERT_NE (window, nullptr);
    effect.call (effEditOpen, 0, 0, window);
    auto idleCalls = std::make_unique<plainvst2::IdleCalls> (effect);
    pumpMessagesUntil ([] { return wakeUps ("Renderer").second > 0; });
    EXPECT_GT (wakeUps ("Renderer").second, 0) << "no render thread";
    EXPECT_TRUE (renderWakesUp (20)) << "20 frames with a tone and the editor showing";

    hostWindow.setVisible (false);
    XSync (juce::XWindowSystem::getInstance()->getDisplay(), False);
    EXPECT_TRUE (renderFallsQuiet()) << "frames went on after the host hid its window";
    EXPECT_LE (renderWakeUpsOver (2000), 2) << "frames in 2 s with the host's window hidden";

    hostWindow.setVisible (true);
    XSync (juce::XWindowSystem::getInstance()->getDisplay(), False);
    EXPECT_TRUE (renderWakesUp (20)) << "frames again once shown";

    idleCalls.reset();
    effect.call (effEditClose);
    EXPECT_TRUE (pumpMessagesUntil ([] { return wakeUps ("Renderer").second == 0; })) << "the render thread outlived the editor";
    hostWindow.removeFromDesktop();

    audio.reset();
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
