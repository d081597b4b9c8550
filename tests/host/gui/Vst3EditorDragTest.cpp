// Opens the built VST3 module's editor through JUCE's plug-in hosting on a display of its own
// and drags the "Gain" knob with the X server's test extension, as a user's pointer would: the
// host must see one gesture with the values between its begin and end. Opening the editor alone
// must show the host no change at all.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <memory>

namespace
{
juce::File vst3Bundle()
{
    // <bundle>.vst3/Contents/x86_64-linux/<name>.so
    return juce::File (KG_VST3_MODULE_FILE).getParentDirectory().getParentDirectory().getParentDirectory();
}

/** The built module through JUCE's hosting, as a host scans and creates it. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::KnownPluginList list;
    list.scanAndAddFile (vst3Bundle().getFullPathName(), true, types, format);
    EXPECT_EQ (types.size(), 1);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types.getFirst(), 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

/** A connection of the test's own for XTest, and the module's instance; skipped without a
    display. The connection closes before the instance goes, as a host's window would. */
struct Vst3Editor : ::testing::Test
{
    Display* display = nullptr;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    void SetUp() override
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no display";
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        ASSERT_NO_FATAL_FAILURE (instance = loadVst3());
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** What the host hears of one parameter: gesture ends and values in order. */
struct HostListener : juce::AudioProcessorListener
{
    explicit HostListener (int index) : watched (index) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (index != watched)
            return;
        if (begins == 0 || ends > 0)
            ++valuesOutsideGesture;
        last = value;
        ++values;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index == watched ? 1 : 0; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends += index == watched ? 1 : 0; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    const int watched;
    std::atomic<int> begins { 0 }, ends { 0 }, values { 0 }, valuesOutsideGesture { 0 };
    std::atomic<float> last { -1.0f };
};
} // namespace

TEST_F (Vst3Editor, DraggingTheGainKnobUpByAHundredPixelsIsOneGestureOfPlusFortyPercent)
{

    int gainIndex = -1;
    for (auto* p : instance->getParameters())
        if (p->getName (64) == "Gain")
            gainIndex = p->getParameterIndex();
    ASSERT_GE (gainIndex, 0);
    auto* gain = instance->getParameters()[gainIndex];
    const auto start = gain->getValue();

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1144);
    EXPECT_EQ (editor->getHeight(), 456);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    editor->setVisible (true);
    pump (1500);

    HostListener listener (gainIndex);
    instance->addListener (&listener);

    const auto origin = editor->getScreenPosition();
    const auto screen = DefaultScreen (display);
    const auto at = [&] (int x, int y)
    {
        XTestFakeMotionEvent (display, screen, origin.x + x, origin.y + y, CurrentTime);
        XFlush (display);
        pump (60);
    };
    at (506, 141);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XFlush (display);
    pump (100);
    for (int dy = 10; dy <= 100; dy += 10)
        at (506, 141 - dy);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
    pump (300);

    instance->removeListener (&listener);
    editor->removeFromDesktop();
    editor.reset();

    EXPECT_EQ (listener.begins.load(), 1);
    EXPECT_EQ (listener.ends.load(), 1);
    EXPECT_GT (listener.values.load(), 1);
    EXPECT_EQ (listener.valuesOutsideGesture.load(), 0);
    EXPECT_NEAR (gain->getValue() - start, 0.40f, 0.02f);
}

namespace
{
/** Every parameter change and gesture the host hears, whatever the parameter. */
struct AnyParameterListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        lastIndex = index;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::atomic<int> changes { 0 }, gestures { 0 }, lastIndex { -1 };
};
} // namespace

// Opening the editor is no edit: no parameter is written (and so nothing lands in the plug-in's
// undo history), also when the host set a parameter after creating the instance.
TEST_F (Vst3Editor, OpeningTheEditorWritesNoParameter)
{
    instance->prepareToPlay (48000.0, 512);

    // The host sets the input mode to its last choice, as a project's automation would.
    juce::AudioProcessorParameter* mode = nullptr;
    for (auto* p : instance->getParameters())
        if (p->getName (64) == "Mode")
            mode = p;
    ASSERT_NE (mode, nullptr);
    mode->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        buffer.clear();
        instance->processBlock (buffer, midi);
    }

    AnyParameterListener listener;
    instance->addListener (&listener);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    editor->setVisible (true);
    pump (1500);
    for (int i = 0; i < 4; ++i)
    {
        buffer.clear();
        instance->processBlock (buffer, midi);
    }
    pump (300);
    instance->removeListener (&listener);

    EXPECT_EQ (listener.changes.load(), 0) << "the last one: parameter " << listener.lastIndex.load();
    EXPECT_EQ (listener.gestures.load(), 0);
    EXPECT_FLOAT_EQ (mode->getValue(), 1.0f) << "the host's choice stays";

    editor->removeFromDesktop();
    editor.reset();
}
