#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

// The built VST3 module's editor, hosted as a host shows it: the host's window embeds the
// plug-in's own window. Each grab is written as a PNG for people to look at.

namespace
{
juce::File vst3Bundle()
{
    // The module file sits in <bundle>/Contents/x86_64-linux/.
    return juce::File (KG_VST3_MODULE_FILE).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::File screenshotFolder()
{
    auto folder = juce::File (KG_BINARY_DIR).getChildFile ("screens");
    folder.createDirectory();
    return folder;
}

void installLoggingXErrorHandler()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return true;
}

void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** The host's window around the plug-in's editor. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor* e) : editor (e)
    {
        addAndMakeVisible (*editor);
        setBounds (40, 40, editor->getWidth(), editor->getHeight());
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
        toFront (true);
    }

    void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }

    void clearContentComponent() { editor.reset(); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

struct HostedEditor : ::testing::Test
{
    void SetUp() override
    {
        installLoggingXErrorHandler();
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display";
        juce::KnownPluginList list;
        list.scanAndAddFile (vst3Bundle().getFullPathName(), true, types, format);
        ASSERT_EQ (types.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types.getFirst(), 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** The host window's content as the screen shows it, plug-in window included. */
    static juce::Image grab (HostWindow& window, const juce::String& name)
    {
        auto image = juce::createSnapshotOfNativeWindow (window.getWindowHandle());
        auto file = screenshotFolder().getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return image;
    }

    /** Left button click at a screen point, through the X server (xdotool's XTest). */
    static void clickAt (juce::Point<int> screen)
    {
        juce::ChildProcess p;
        ASSERT_TRUE (p.start (juce::StringArray { "xdotool", "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y),
                                                  "click", "1" }));
        p.waitForProcessToFinish (5000);
    }

    static juce::File settingsFile()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
            .getChildFile ("Korvane")
            .getChildFile ("Korvane-Grindstone_plugin.config");
    }

    /** The plug-in's own settings, edited between instances as a user's last choice leaves them. */
    static void chooseView (int mode, double scale)
    {
        auto xml = juce::parseXML (settingsFile());
        ASSERT_NE (xml, nullptr) << settingsFile().getFullPathName();
        xml->setAttribute ("view_mode", mode);
        xml->setAttribute ("view_scale", scale);
        ASSERT_TRUE (xml->writeTo (settingsFile()));
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 3)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++n;
        }
    return n;
}
} // namespace

TEST_F (HostedEditor, FullViewThenMenuThenCompactAt150Percent)
{
    // The default theme's toolbar background.
    const juce::Colour toolbar (0xff333333);

    juce::Point<int> fullSize;
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        auto* editor = instance->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        HostWindow window (editor);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
        pumpFor (600);

        fullSize = { editor->getWidth(), editor->getHeight() };
        // Nothing saved: the full view's minimum size (with the product panel 1144 x 456).
        EXPECT_TRUE (fullSize == juce::Point<int> (1144, 456) || fullSize == juce::Point<int> (1024, 600)) << fullSize.toString();

        // The first frames may still be on their way (Xvfb has no vsync).
        juce::Image full;
        pumpUntil ([&] { full = grab (window, "hosted_full"); return countPixels (full, { 0, 0, fullSize.x, 31 }, toolbar) > fullSize.x * 20; });
        ASSERT_EQ (full.getWidth(), fullSize.x);
        ASSERT_EQ (full.getHeight(), fullSize.y);
        EXPECT_GT (countPixels (full, { 0, 0, fullSize.x, 31 }, toolbar), fullSize.x * 20) << "the toolbar's colour";

        // The main-menu button sits at the toolbar's left end.
        clickAt (editor->getScreenPosition() + juce::Point<int> (15 + 18, 16));
        // Right of the 250-wide panel the editor shows through the half-black overlay.
        const auto halved = juce::Colour ((juce::uint8) (toolbar.getRed() / 2), (juce::uint8) (toolbar.getGreen() / 2),
                                          (juce::uint8) (toolbar.getBlue() / 2));
        // (the toolbar right of the panel: the main panel under the overlay draws through OpenGL)
        const juce::Rectangle<int> beside (260, 0, fullSize.x - 260, 31);
        juce::Image menu;
        pumpUntil ([&]
                   {
                       menu = grab (window, "hosted_menu");
                       return countPixels (menu, beside, halved) > 0 && countPixels (menu, { 0, 100, 250, 100 }, halved) == 0;
                   });
        EXPECT_GT (countPixels (menu, beside, halved), countPixels (full, beside, toolbar) * 9 / 10) << "the halved overlay";
        EXPECT_EQ (countPixels (menu, { 0, 100, 250, 100 }, halved), 0) << "the menu itself is not dimmed";

        instance->editorBeingDeleted (editor);
        window.clearContentComponent();
    }

    pumpFor (300);
    chooseView (1, 1.5);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto* editor = instance->createEditorIfNeeded();
    HostWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
    juce::Image compact;
    pumpUntil ([&] { compact = grab (window, "hosted_compact_150"); return countPixels (compact, { 0, 0, compact.getWidth(), 20 }, toolbar) > 0; });
    // The compact strip plus the 32-pixel toolbar, at 150 %.
    EXPECT_EQ (compact.getHeight() % 3, 0);
    EXPECT_TRUE (juce::Point<int> (compact.getWidth(), compact.getHeight()) == juce::Point<int> (1995, 501)
                 || compact.getHeight() == 48)
        << compact.getWidth() << " x " << compact.getHeight();
    instance->editorBeingDeleted (editor);
    window.clearContentComponent();
}

namespace
{
/** Where two grabs of the same size differ by more than a little in any channel. */
juce::Array<juce::Point<int>> changedPixels (const juce::Image& a, const juce::Image& b)
{
    juce::Array<juce::Point<int>> changed;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 8 || std::abs (p.getGreen() - q.getGreen()) > 8
                || std::abs (p.getBlue() - q.getBlue()) > 8)
                changed.add ({ x, y });
        }
    return changed;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}
} // namespace

TEST_F (HostedEditor, AutomatingGainAndHpfChangesTheScreenOnlyInTheirControls)
{
    // The fresh full view (1144 x 456) shows the 1024 x 256 panel at (58, 52); its controls sit
    // at the smallest pixel rectangles around their fractions of the panel. The host never runs
    // audio here, so meters, spectrum and oscilloscope stay still: two grabs in a row must agree
    // before either grab counts. The toolbar's preset bar (460 wide, centred) marks the preset
    // as changed, which is intended, and the undo button lights: a parameter change is a step of
    // the plug-in's undo history, which is empty once the editor has opened. Those two are the
    // places outside the controls allowed to change.
    const auto inPanel = [] (double x, double y, double w, double h)
    {
        const auto left = (int) std::floor (x * 1024), top = (int) std::floor (y * 256);
        return juce::Rectangle<int>::leftTopRightBottom (left, top, (int) std::ceil ((x + w) * 1024), (int) std::ceil ((y + h) * 256))
               + juce::Point<int> (58, 52);
    };
    const auto knob = inPanel (0.395508, 0.179688, 0.08398, 0.3359);
    const auto hpfSwitch = inPanel (0.548828, 0.515625, 0.03125, 0.15625);
    const auto hpfLed = inPanel (0.581055, 0.449219, 0.0273438, 0.109375);
    const juce::Rectangle<int> presetBar ((1144 - 460) / 2, 2, 460, 28);
    const juce::Rectangle<int> undoButton (79, 0, 37, 32);

    // The full view at 100 %, whatever an earlier test of this process chose, and the pointer
    // off the window, where it raises no hover or tooltip.
    if (settingsFile().existsAsFile())
        chooseView (0, 1.0);
    {
        juce::ChildProcess p;
        ASSERT_TRUE (p.start (juce::StringArray { "xdotool", "mousemove", "--sync", "1900", "1060" }));
        p.waitForProcessToFinish (5000);
    }

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto* gain = parameterNamed (*instance, "Gain");
    auto* hpf = parameterNamed (*instance, "HPF On/Off");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (hpf, nullptr);

    auto* editor = instance->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    HostWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
    ASSERT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), juce::Point<int> (1144, 456));

    // A grab counts once the window shows the toolbar and the panel (a loaded machine maps and
    // paints it late; two black grabs agree too) and the status bar's CPU meter its first reading
    // (its text is empty for the first second), and the next grab agrees with it.
    const juce::Rectangle<int> panelArea (58, 52, 1024, 256);
    const juce::Rectangle<int> cpuReading (964, 429, 34, 22);
    const auto showsText = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                    return true;
        return false;
    };
    const auto painted = [&] (const juce::Image& image)
    {
        return image.getBounds() == editor->getLocalBounds()
               && countPixels (image, { 0, 0, 1144, 31 }, juce::Colour (0xff333333)) > 1144 * 20
               && countPixels (image, panelArea, juce::Colours::black, 0) < panelArea.getWidth() * panelArea.getHeight() / 10
               && showsText (image, cpuReading);
    };
    const auto settledGrab = [&] (const juce::String& name)
    {
        auto last = grab (window, name);
        const bool settled = pumpUntil ([&]
                                        {
                                            pumpFor (250);
                                            auto next = grab (window, name);
                                            const bool still = painted (last) && painted (next) && changedPixels (last, next).isEmpty();
                                            last = next;
                                            return still;
                                        },
                                        15000);
        EXPECT_TRUE (settled) << name << ": the editor was not painted, or kept changing without any change of a parameter";
        return last;
    };
    pumpFor (600);
    const auto before = settledGrab ("hosted_automation_before");
    ASSERT_EQ (before.getBounds(), editor->getLocalBounds());

    gain->setValueNotifyingHost (gain->getValue() < 0.5f ? 0.9f : 0.1f);
    hpf->setValueNotifyingHost (hpf->getValue() < 0.5f ? 1.0f : 0.0f);
    pumpFor (300);
    const auto after = settledGrab ("hosted_automation_after");
    ASSERT_EQ (after.getBounds(), before.getBounds());

    const auto changed = changedPixels (before, after);
    int inKnob = 0, inLed = 0, inSwitch = 0;
    juce::Rectangle<int> outside;
    for (const auto& p : changed)
    {
        inKnob += knob.contains (p) ? 1 : 0;
        inLed += hpfLed.contains (p) ? 1 : 0;
        inSwitch += hpfSwitch.contains (p) ? 1 : 0;
        if (! knob.contains (p) && ! hpfLed.contains (p) && ! hpfSwitch.contains (p) && ! presetBar.contains (p) && ! undoButton.contains (p))
            outside = outside.isEmpty() ? juce::Rectangle<int> (p.x, p.y, 1, 1) : outside.getUnion ({ p.x, p.y, 1, 1 });
    }
    EXPECT_GT (inKnob, 60) << "the knob's pointer moves";
    EXPECT_GT (inLed, 20) << "the LED changes";
    EXPECT_GT (inSwitch, 20) << "the switch flips";
    EXPECT_TRUE (outside.isEmpty()) << "changes outside the controls, within " << outside.toString();

    instance->editorBeingDeleted (editor);
    window.clearContentComponent();
}
