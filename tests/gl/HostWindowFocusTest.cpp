// The editor embedded in a host's window, on a real X server: after a click on a knob, a switch
// or the preset box (its menu closed again) the X focus goes back to the host's window, for a
// host that ignores WM_TAKE_FOCUS (as Qt does, short of a modal window) as for one that does not
// take part in that protocol.

#include <gtest/gtest.h>

#include "framework/controls/ParamRotaryKnob.h"
#include "framework/controls/ParamSwitch.h"
#include "framework/editor/PluginToolbar.h"
#include "pedalboard/presets/PresetsComp.h"
#include "plugin_base/ui/HostWindowFocus.h"
#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"
#include "support/DesktopHarness.h"
#include "support/MessagePump.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
void waitMs (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}

template <typename T>
T* firstShowing (juce::Component& root)
{
    if (auto* t = dynamic_cast<T*> (&root); t != nullptr && root.isShowing())
        return t;
    for (auto* child : root.getChildren())
        if (auto* found = firstShowing<T> (*child))
            return found;
    return nullptr;
}

/** A host's top-level window of the test's own connection, managed as a window manager would
    mark it (WM_STATE), that takes part in WM_TAKE_FOCUS or not and never acts on it. */
struct FakeHostWindow
{
    Display* display = nullptr;
    Window window = 0;

    FakeHostWindow (bool takesPartInTakeFocus)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 520, 0, 0, 0);
        const auto wmState = XInternAtom (display, "WM_STATE", False);
        const long state[2] { 1, 0 }; // NormalState, no icon
        XChangeProperty (display, window, wmState, wmState, 32, PropModeReplace, (const unsigned char*) state, 2);
        Atom protocols[2] { XInternAtom (display, "WM_DELETE_WINDOW", False), XInternAtom (display, "WM_TAKE_FOCUS", False) };
        XSetWMProtocols (display, window, protocols, takesPartInTakeFocus ? 2 : 1);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~FakeHostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    Window focus() const
    {
        Window w = 0;
        int revert = 0;
        XGetInputFocus (display, &w, &revert);
        return w;
    }
};

struct Host
{
    const char* what;
    bool takesPartInTakeFocus;
};

class HostWindowFocusTest : public ::testing::TestWithParam<Host>
{
protected:
    void SetUp() override
    {
        if (! canOpenWindows())
            GTEST_SKIP() << "no display";
        installLoggingXErrorHandler();
        host = std::make_unique<FakeHostWindow> (GetParam().takesPartInTakeFocus);
        ASSERT_NE (host->display, nullptr);
        processor = std::make_unique<GrindstoneProcessor>();
        editor = std::make_unique<GrindstoneEditor> (*processor);
        editor->openView();
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0, (void*) host->window);
        editor->setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return editor->isShowing(); }, 10000));
        waitMs (300);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        waitMs (50);
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        processor.reset();
        host.reset();
    }

    /** The X focus in the editor's window, as JUCE takes it on a press there. */
    bool focusEditorWindow()
    {
        XSetInputFocus (host->display, (Window) editor->getWindowHandle(), RevertToParent, CurrentTime);
        XSync (host->display, False);
        return pumpMessagesUntil ([this] { return kvb::HostWindowFocus::holdsFocus (editor->getWindowHandle()); }, 5000);
    }

    void clickOn (juce::Component& target)
    {
        auto* peer = editor->getPeer();
        const auto screen = target.localPointToGlobal (target.getLocalBounds().getCentre().toFloat());
        const auto inPeer = peer->globalToLocal (screen);
        for (const auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        {
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
            waitMs (40);
        }
    }

    std::unique_ptr<FakeHostWindow> host;
    std::unique_ptr<GrindstoneProcessor> processor;
    std::unique_ptr<GrindstoneEditor> editor;
};
} // namespace

TEST_P (HostWindowFocusTest, AfterAClickTheHostsWindowHasTheKeys)
{
    auto* knob = firstShowing<cmn::ParamRotaryKnob> (*editor);
    auto* toggle = firstShowing<cmn::ParamSwitch> (*editor);
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (toggle, nullptr);
    auto& presetBox = dynamic_cast<gsc::PresetsComp&> (editor->getToolbar()->getPresetsComp()).getComboBox();

    struct Click
    {
        const char* on;
        juce::Component* target;
        bool closeMenu;
    };
    const Click clicks[] {
        { "a knob", &knob->getSlider(), false },
        { "a switch", &toggle->getButton(), false },
        // JUCE raises the window that held the focus when a menu closes, after the click.
        { "the preset box, its menu closed", &presetBox, true },
    };
    for (const auto& click : clicks)
    {
        SCOPED_TRACE (click.on);
        ASSERT_TRUE (focusEditorWindow());
        clickOn (*click.target);
        if (click.closeMenu)
        {
            waitMs (300);
            juce::PopupMenu::dismissAllActiveMenus();
        }
        EXPECT_TRUE (pumpMessagesUntil ([this] { return host->focus() == host->window; }, 3000))
            << "X focus on " << host->focus() << ", the host's window " << host->window << ", the editor's "
            << (juce::pointer_sized_uint) editor->getWindowHandle();
        // And it ends there once the editor has looked again (three times, 300 ms apart): a late
        // grab of JUCE's own on a loaded machine may take it for a moment, never for good.
        waitMs (1200);
        EXPECT_TRUE (pumpMessagesUntil ([this] { return host->focus() == host->window; }, 2000))
            << "X focus on " << host->focus() << ", the host's window " << host->window;
    }
}

INSTANTIATE_TEST_SUITE_P (Hosts,
                          HostWindowFocusTest,
                          ::testing::Values (Host { "IgnoresTakeFocus", true }, Host { "WithoutTakeFocus", false }),
                          [] (const auto& info) { return std::string (info.param.what); });
