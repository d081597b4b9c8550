#include "framework/look/LookFixture.h"
#include "framework/core/ParamIds.h"
#include "framework/editor/PluginStatusBar.h"
#include "support/CommonProcessor.h"
#include "support/DesktopHarness.h"
#include "support/MessagePump.h"

#include <X11/Xlib.h>
#undef KeyPress // Xlib's event number hides juce::KeyPress

namespace
{
using cmn::StatusBarButton;
namespace ids = cmn::ParamIds;

/** A window standing in for the editor, with the status bar along its bottom. */
struct EditorWindow : juce::Component
{
    explicit EditorWindow (cmn::PluginProcessor& p) : bar (*this, p)
    {
        setOpaque (true);
        addAndMakeVisible (bar);
        setSize (900, 300);
    }
    void resized() override { bar.setBounds (0, getHeight() - 32, getWidth(), 32); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    cmn::PluginStatusBar bar;
};

struct PopupWindowTest : LookFixture
{
    CommonProcessor processor;
    std::unique_ptr<EditorWindow> window;
    std::unique_ptr<DesktopHarness> desktop;

    void SetUp() override
    {
        LookFixture::SetUp();
        if (! canOpenWindows())
            GTEST_SKIP() << "no display";
        window = std::make_unique<EditorWindow> (processor);
        desktop = std::make_unique<DesktopHarness> (*window);
        // JUCE counts the process as foreground only once one of its windows took the focus;
        // otherwise the box closes itself at its first foreground check.
        // Waits for the window system's focus event too, not only JUCE's own note of the request:
        // without that event, JUCE would not notice the focus leaving again.
        // Asked before the server has mapped the window, X refuses the focus (BadMatch, logged
        // as an ignored X error) and no focus event ever comes: ask again until it does.
        window->setWantsKeyboardFocus (true);
        int polls = 0;
        ASSERT_TRUE (pumpMessagesUntil ([this, &polls]
                                        {
                                            if (juce::Process::isForegroundProcess() && window->hasKeyboardFocus (true))
                                                return true;
                                            if (polls++ % 40 == 0)
                                                window->getPeer()->grabFocus();
                                            return false;
                                        },
                                        10000));
    }

    void TearDown() override
    {
        desktop.reset();
        window.reset();
        LookFixture::TearDown();
    }

    /** A press and release at a point of the window, as the windowing system sends them. */
    void click (juce::Point<int> p, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        auto* peer = window->getPeer();
        const auto pos = p.toFloat();
        juce::Desktop::setMousePosition (window->localPointToGlobal (p));
        for (auto mods : { juce::ModifierKeys(), button, juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        pump (20);
    }

    void clickOn (juce::Component& c, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        click (window->getLocalPoint (&c, c.getLocalBounds().getCentre()), button);
    }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    static bool waitClosed (StatusBarButton& b) { return pumpMessagesUntil ([&] { return b.getCallOutBox() == nullptr; }, 3000); }
};
} // namespace

TEST_F (PopupWindowTest, EachPopupOpensClosesOnOutsideClickOrEscapeAndReopens)
{
    StatusBarButton* buttons[] = { &window->bar.getDryWetControl(), &window->bar.getOsControl(), &window->bar.getCpuMeter() };
    for (auto* b : buttons)
    {
        SCOPED_TRACE (b->getTooltip());
        clickOn (*b);
        ASSERT_TRUE (b->isPopupOpen());
        auto* box = b->getCallOutBox();
        EXPECT_EQ (box->getParentComponent(), window.get());
        EXPECT_TRUE (box->isCurrentlyModal());

        click ({ 20, 20 });
        ASSERT_TRUE (waitClosed (*b));

        clickOn (*b);
        ASSERT_TRUE (b->isPopupOpen()) << "reopens";
        pump (250); // past the box's guard against a click arriving with its opening
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (waitClosed (*b));

        // A click on the button while open closes the box; that click does not reopen it, the
        // next one does.
        clickOn (*b);
        ASSERT_TRUE (b->isPopupOpen());
        pump (250);
        clickOn (*b);
        ASSERT_TRUE (waitClosed (*b));
        pump (100);
        EXPECT_FALSE (b->isPopupOpen());
        clickOn (*b);
        EXPECT_TRUE (b->isPopupOpen());
        b->closePopup();
    }
}

TEST_F (PopupWindowTest, BoxClosesWhenTheProcessLeavesTheForeground)
{
    auto& b = window->bar.getOsControl();
    clickOn (b);
    ASSERT_TRUE (b.isPopupOpen());
    pump (450);
    ASSERT_TRUE (b.isPopupOpen()) << "stays while the window has the focus";

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    // Another window manager-less focus change may still be on its way: take the focus away
    // until JUCE sees it gone.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        XSetInputFocus (display, None, RevertToNone, CurrentTime);
                                        XFlush (display);
                                        pump (50);
                                        return b.getCallOutBox() == nullptr;
                                    },
                                    3000));
    XCloseDisplay (display);
}

TEST_F (PopupWindowTest, DryWetSliderIgnoresRightPressAndDoubleClickResets)
{
    auto& control = window->bar.getDryWetControl();
    clickOn (control);
    ASSERT_TRUE (control.isPopupOpen());
    auto* popup = dynamic_cast<cmn::DryWetControl::ButtonPopup*> (control.getCallOutBox()->getChildComponent (0));
    ASSERT_NE (popup, nullptr);
    auto& slider = popup->getSelector();
    auto& param = processor.param (ids::dryWet);
    param.setValueNotifyingHost (0.3f);
    pump (30);
    ASSERT_NEAR (slider.getValue(), 0.3, 1e-6);

    // A right press and drag moves nothing.
    auto* peer = window->getPeer();
    const auto start = window->getLocalPoint (&slider, slider.getLocalBounds().getCentre()).toFloat();
    using Event = std::pair<juce::Point<float>, juce::ModifierKeys>;
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    for (auto [pos, mods] : { Event { start, right }, Event { start + juce::Point<float> (40, 0), right },
                              Event { start + juce::Point<float> (40, 0), {} } })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, mods, 1.0f, 0.0f,
                                juce::Time::currentTimeMillis());
    pump (30);
    EXPECT_NEAR (param.getValue(), 0.3f, 1e-6f);
    EXPECT_TRUE (control.isPopupOpen());

    // A double click returns to the default (100 %).
    clickOn (slider);
    clickOn (slider);
    pump (30);
    EXPECT_NEAR (param.getValue(), param.getDefaultValue(), 1e-6f);
    EXPECT_EQ (control.getValueText(), "100%");
}

TEST_F (PopupWindowTest, CpuHistoryCollectedWhileClosedShowsOnReopening)
{
    auto& meter = window->bar.getCpuMeter();
    double load = 0.5;
    meter.loadSource = [&] { return load; };
    clickOn (meter);
    ASSERT_TRUE (meter.isPopupOpen());
    meter.closePopup();
    for (int i = 0; i < 40; ++i)
        meter.sampleLoad();
    pump (50);
    clickOn (meter);
    ASSERT_TRUE (meter.isPopupOpen());
    auto* popup = dynamic_cast<cmn::CPUMeter::CPUMeterPopup*> (meter.getCallOutBox()->getChildComponent (0));
    ASSERT_NE (popup, nullptr);
    const auto image = LookFixture::paint (popup->getRecentGraph());
    const auto track = key (cmn::ColourKeys::levelMeterTrack);
    const auto filled = track.overlaidWith (key (cmn::ColourKeys::levelMeterActive).withAlpha ((juce::uint8) 76));
    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) <= 6;
    };
    // Every sample is 50 %: near the right end the area is filled up to half height.
    const auto plot = popup->getRecentGraph().getPlotArea();
    const int x = (int) plot.getRight() - 10;
    const int half = juce::roundToInt (plot.getBottom() - plot.getHeight() * 0.5f);
    EXPECT_TRUE (near (image.getPixelAt (x, half + 5), filled));
    EXPECT_TRUE (near (image.getPixelAt (x, half - 5), track));
    meter.closePopup();
}
