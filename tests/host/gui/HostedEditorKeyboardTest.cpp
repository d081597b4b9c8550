// Types into the built plug-ins' editors, hosted through JUCE's plug-in hosting on a display of
// their own, with the X server's test extension (xdotool), as a user does in a host: click the
// "Gain" knob, click its value bubble, type "30" and Enter. The parameter must read 30 % and the
// bubble stay for its hide delay after the edit, then go, and the wheel must still turn another
// knob ("Sustain"). And the preset save form, opened from the preset menu, must take a typed
// name without a click into its field: the preset is saved under that name.

#include "support/DesktopHarness.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace
{
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** xdotool with these arguments, waited for. */
bool xdotool (juce::StringArray args)
{
    args.insert (0, "xdotool");
    juce::ChildProcess p;
    if (! p.start (args))
        return false;
    p.waitForProcessToFinish (5000);
    return true;
}

juce::String xdotoolOutput (juce::StringArray args)
{
    args.insert (0, "xdotool");
    juce::ChildProcess p;
    return p.start (args) ? p.readAllProcessOutput().trim() : juce::String();
}

void clickAt (juce::Point<int> screen)
{
    xdotool ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y), "click", "1" });
}

constexpr juce::uint32 bubbleFill = 0xff17212b;

/** How long a wait for the screen lasts: many test programs at once on a few cores paint
    seconds late. */
constexpr int slowPaintMs = 20000;

bool changedInside (const juce::Image& now, const juce::Image& before, juce::Rectangle<int> area)
{
    area = area.getIntersection (now.getBounds()).getIntersection (before.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (now.getPixelAt (x, y) != before.getPixelAt (x, y))
                return true;
    return false;
}

/** The bounds of the value bubble's body: the pixels of its fill colour that were not so
    before it showed. Empty when none. */
juce::Rectangle<int> findBubble (const juce::Image& image, const juce::Image& before)
{
    const auto fill = bubbleFill & 0xffffff;
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < juce::jmin (image.getHeight(), before.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (image.getWidth(), before.getWidth()); ++x)
            if ((image.getPixelAt (x, y).getARGB() & 0xffffff) == fill && (before.getPixelAt (x, y).getARGB() & 0xffffff) != fill)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    // A few stray pixels of that colour are no bubble.
    if (right - left < 20 || bottom - top < 10)
        return {};
    return { left, top, right - left + 1, bottom - top + 1 };
}

struct Format
{
    const char* name;
    const char* file;
};

/** The built plug-in of the format under test, its editor in the full view on the desktop. */
class HostedEditorKeyboard : public ::testing::TestWithParam<Format>
{
protected:
    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        instance.reset();
        home.reset();
    }

    /** `before`: what to do with the instance before its editor opens. */
    void showEditor (const std::function<void (juce::AudioPluginInstance&)>& before = {})
    {
        installLoggingXErrorHandler();
        formats.addDefaultFormats();
        juce::String error;
        instance = createBuiltPlugin (formats, GetParam().name, GetParam().file, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        if (before != nullptr)
            before (*instance);

        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getWidth(), 1144) << "the full view, where the places clicked below are";
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        editor->setVisible (true);
        pump (1500);
        origin = editor->getScreenPosition();
    }

    juce::Image snapshot() const { return juce::createSnapshotOfNativeWindow (editor->getWindowHandle()); }

    /** Set by a test that needs a home folder of its own; it goes after the plug-in. */
    std::unique_ptr<TemporaryHome> home;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Point<int> origin;
};

TEST_P (HostedEditorKeyboard, TypingThirtyIntoTheGainBubbleSetsThirtyPercentTheBubbleKeepsItsDelayAndTheWheelTurnsAnotherKnob)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    juce::AudioProcessorParameter* gain = nullptr;
    ASSERT_NO_FATAL_FAILURE (showEditor ([&gain] (juce::AudioPluginInstance& plugin)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (64) == "Gain")
                gain = p;
        if (gain != nullptr)
            gain->setValueNotifyingHost (0.7f);
    }));
    ASSERT_NE (gain, nullptr);

    const auto before = snapshot();
    const auto sinceMs = [] (juce::uint32 start) { return (int) (juce::Time::getMillisecondCounter() - start); };

    // Every wait below polls the screen: a loaded machine paints late, never sooner.
    clickAt (origin + juce::Point<int> (506, 141));
    juce::Rectangle<int> bubble;
    pumpMessagesUntil ([&] { return ! (bubble = findBubble (snapshot(), before)).isEmpty(); }, slowPaintMs);
    ASSERT_FALSE (bubble.isEmpty()) << "no value bubble after a click on the knob";

    // Its field opens on a click, holding the value text, selected; keys typed before it shows
    // would go to the knob.
    const auto withBubble = snapshot();
    clickAt (origin + bubble.getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changedInside (snapshot(), withBubble, bubble); }, slowPaintMs))
        << "no field in the bubble after a click on it";
    pump (100);
    xdotool ({ "type", "--delay", "50", "30" });
    xdotool ({ "key", "Return" });
    const auto entered = juce::Time::getMillisecondCounter();

    pumpMessagesUntil ([&] { return gain->getCurrentValueAsText().retainCharacters ("0123456789") == "30"; }, slowPaintMs);
    EXPECT_EQ (gain->getCurrentValueAsText().retainCharacters ("0123456789"), "30") << gain->getCurrentValueAsText()
        << " (X focus " << xdotoolOutput ({ "getwindowfocus" }) << ", the editor's window "
        << (juce::pointer_sized_uint) editor->getWindowHandle() << ")";

    // The bubble stays for its delay (2000 ms) after the edit, then goes. Its timer starts once
    // the Return has been handled, after `entered`, so a look within 2000 ms must find it.
    pump (juce::jmax (0, 1200 - sinceMs (entered)));
    const auto stillThere = ! findBubble (snapshot(), before).isEmpty();
    const auto lookedAt = sinceMs (entered);
    if (lookedAt < 2000)
        EXPECT_TRUE (stillThere) << "the bubble went before its delay (looked " << lookedAt << " ms after the edit)";
    pumpMessagesUntil ([&] { return findBubble (snapshot(), before).isEmpty(); }, slowPaintMs);
    EXPECT_TRUE (findBubble (snapshot(), before).isEmpty()) << "the bubble stayed past its delay";

    // After an edit in one knob's bubble, the wheel still turns another knob.
    juce::AudioProcessorParameter* sustain = nullptr;
    for (auto* p : instance->getParameters())
        if (p->getName (64) == "Sustain")
            sustain = p;
    ASSERT_NE (sustain, nullptr);
    const auto sustainBefore = sustain->getValue();
    xdotool ({ "mousemove", "--sync", juce::String (origin.x + 506), juce::String (origin.y + 237), "click", "--repeat", "3", "--delay", "50", "4" });
    pumpMessagesUntil ([&] { return sustain->getValue() > sustainBefore; }, slowPaintMs);
    EXPECT_GT (sustain->getValue(), sustainBefore) << "the wheel over Sustain did not turn it";
}

TEST_P (HostedEditorKeyboard, TypingANameIntoTheSaveFormSavesAPresetOfThatName)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    // The user preset folder lies under the home folder: a fresh one, where only this save can
    // put a preset.
    home = std::make_unique<TemporaryHome>();
    ASSERT_NO_FATAL_FAILURE (showEditor());

    const auto before = snapshot();

    // The preset menu opens under the name, with its tool row on top; "Save preset as" is the
    // row's second button. The form then opens in the middle of the editor.
    const juce::Point<int> saveAsButton { 404, 57 }, formTitle { 572, 117 }, okButton { 469, 317 };
    clickAt (origin + juce::Point<int> (530, 16));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changedInside (snapshot(), before, { saveAsButton.x, saveAsButton.y, 1, 1 }); }, slowPaintMs)) << "no preset menu";
    clickAt (origin + saveAsButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changedInside (snapshot(), before, { formTitle.x, formTitle.y, 1, 1 }); }, slowPaintMs)) << "no save form";

    // No click into the field: it takes the keyboard as the form opens (the click on the
    // menu's button gave the plug-in's window the focus), holding "MyPreset".
    const auto hostWindow = juce::String ((juce::pointer_sized_uint) editor->getWindowHandle());
    pumpMessagesUntil ([&] { return xdotoolOutput ({ "getwindowfocus" }) != hostWindow; }, 3000);
    pump (200);
    xdotool ({ "key", "ctrl+a" });
    xdotool ({ "type", "--delay", "50", "Riff" });
    pump (300);
    clickAt (origin + okButton);

    const auto saved = [&] { return home->temp.folder.findChildFiles (juce::File::findFiles, true, "Riff.*").size() == 1; };
    pumpMessagesUntil (saved, slowPaintMs);
    EXPECT_TRUE (saved()) << "no preset named Riff (X focus " << xdotoolOutput ({ "getwindowfocus" })
                          << ", the editor's window " << (juce::pointer_sized_uint) editor->getWindowHandle() << ")";
}

INSTANTIATE_TEST_SUITE_P (BothFormats,
                          HostedEditorKeyboard,
                          ::testing::Values (Format { "VST3", KG_VST3_MODULE_FILE }, Format { "VST", KG_VST2_PLUGIN_FILE }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
