/*
 * Tests the standalone app's frame window around a plugin holder: it follows the editor's size and
 * transform, rebuilds its native peer when the "native_window" setting changes, draws its outline,
 * toggles full screen, places itself from a saved position, and lets the compact control strip
 * drag it. The fixture installs the shared look and settings, hooks a fake audio device type into
 * the holder, and builds the holder and then the window. Teardown reverses that order and puts
 * back the hook, the setting, the wrapper type and the default look. The tests need a live X
 * display and pump the message loop so that window changes land before they are checked.
 */
#include "framework/core/IAppAdapter.h"
#include "framework/look/KvLook.h"
#include "framework/panels/PluginControlPanelCompact.h"
#include "framework/editor/PluginEditor.h"
#include "framework/resources/SettingsFile.h"
#include "framework/standalone/StndlPluginApp.h"
#include "framework/standalone/StndlPluginClientWnd.h"
#include "framework/standalone/StndlPluginFrameWnd.h"
#include "framework/standalone/StndlPluginHolder.h"
#include "framework/resources/Themes.h"
#include "support/FakeAudioDeviceType.h"
#include "support/MessagePump.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

using cmn::StndlPluginFrameWnd;

namespace
{
struct StndlPluginFrameWndTest : ::testing::Test
{
    // Saved so TearDown can restore the process-wide wrapper type, which a test may change.
    const juce::AudioProcessor::WrapperType wrapperBefore = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    // The fixture holds its own shared_ptr copies, which keep both singletons alive for as long as
    // the fixture exists.
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    std::shared_ptr<cmn::KvLook> look = cmn::KvLook::getInstance();
    std::unique_ptr<cmn::StndlPluginHolder> holder;
    // Declared after the holder, so on destruction it goes first, and TearDown resets it first
    // too: the window is built on the holder's pointer.
    std::unique_ptr<StndlPluginFrameWnd> window;

    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        cmn::applyTheme (*look, settings->getThemeTree ("Default"));
        // The frame starts without a native title bar; later tests switch this on.
        settings->setValue ("native_window", false);
        // Set before the holder is made, so the holder's device manager finds only the fake device
        // type.
        cmn::StndlPluginHolder::deviceTypeHook = [] (juce::AudioDeviceManager& devices)
        {
            // Added before the manager makes the system's types, so it is the only one.
            devices.addAudioDeviceType (std::make_unique<FakeAudioDeviceType>());
        };
        holder = std::make_unique<cmn::StndlPluginHolder> (nullptr, false, juce::String(), nullptr,
                                                           juce::Array<cmn::StndlPluginHolder::PluginInOuts>());
        window = std::make_unique<StndlPluginFrameWnd> (holder.get());
        window->setVisible (true);
        // Lets the peer appear and the first resize messages run before any test reads sizes.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    void TearDown() override
    {
        window.reset();
        holder.reset();
        // Cleared so that holders made outside this fixture no longer get the fake device type.
        cmn::StndlPluginHolder::deviceTypeHook = nullptr;
        // Writes an empty var rather than a bool, so no test's choice stays behind in the
        // settings.
        settings->setValue ("native_window", juce::var());
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapperBefore;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Goes through the client window; callers first assert that the client and the editor exist.
    juce::AudioProcessorEditor& editor() { return *window->getClient()->editor; }
};
} // namespace

TEST_F (StndlPluginFrameWndTest, WindowTakesTheEditorsSizeAndFollowsItsSizeAndScale)
{
    ASSERT_NE (window->getClient(), nullptr);
    ASSERT_NE (window->getClient()->editor, nullptr);
    EXPECT_EQ (window->getName(), "Korvane-Grindstone");
    EXPECT_EQ (window->getWidth(), editor().getWidth());
    EXPECT_EQ (window->getHeight(), editor().getHeight());

    // Only the editor is resized; the frame follows with no call on the window and no message
    // pumping.
    editor().setSize (700, 450);
    EXPECT_EQ (window->getWidth(), 700);
    EXPECT_EQ (window->getHeight(), 450);

    // The frame takes the editor's transformed bounds: 700 × 450 at scale 2 gives 1400 × 900.
    editor().setTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_EQ (window->getWidth(), 1400);
    EXPECT_EQ (window->getHeight(), 900);
    EXPECT_EQ (editor().getWidth(), 700) << "the editor keeps its own size";
}

TEST_F (StndlPluginFrameWndTest, FrameFlagsAndButtonsFollowNativeWindow)
{
    EXPECT_EQ (window->getDesktopWindowStyleFlags(), 0x400001F1);
    const int w = window->getWidth();
    ASSERT_NE (window->getCloseButton(), nullptr);
    // The buttons are 27 × 23 at y 7 and sit 27 pixels apart from the right: close at w − 33,
    // maximise at w − 60, minimise at w − 87.
    EXPECT_EQ (window->getCloseButton()->getBounds(), juce::Rectangle<int> (w - 33, 7, 27, 23));
    EXPECT_EQ (window->getMaximiseButton()->getBounds(), juce::Rectangle<int> (w - 60, 7, 27, 23));
    EXPECT_EQ (window->getMinimiseButton()->getBounds(), juce::Rectangle<int> (w - 87, 7, 27, 23));

    // Kept so the test can check that the editor survives when the peer is made again.
    auto* editorBefore = &editor();
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_EQ (window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
    // No pumping follows, so the frame reacts to the setting inside setValue itself.
    settings->setValue ("native_window", true);
    EXPECT_EQ (window->getDesktopWindowStyleFlags(), 0x400001F9);
    ASSERT_NE (window->getPeer(), nullptr);
    // This X server offers no semi-transparent windows, so the peer drops that flag.
    EXPECT_EQ (window->getPeer()->getStyleFlags() & 0x1FF, 0x1F9) << "the native window is made again with the new flags";
    EXPECT_EQ (&editor(), editorBefore) << "the editor stays";
    EXPECT_TRUE (window->isOnDesktop());
}

TEST_F (StndlPluginFrameWndTest, OutlineIsDrawnInThePopupOutlineColour)
{
    // Drawn at scale 1; the checked pixels lie halfway down the left edge and halfway along the
    // bottom edge.
    const auto image = screenshots::render (*window, 1.0f);
    const auto outline = look->findColour (cmn::ColourKeys::popupMenuOutline);
    EXPECT_EQ (image.getPixelAt (0, window->getHeight() / 2), outline);
    EXPECT_EQ (image.getPixelAt (window->getWidth() / 2, window->getHeight() - 1), outline);
    // Written at 1× and 2× to be looked at by eye; nothing here compares them.
    screenshots::write (image, "standalone_frame_x1");
    screenshots::write (screenshots::render (*window, 2.0f), "standalone_frame_x2");
}

TEST_F (StndlPluginFrameWndTest, MaximiseTogglesFullScreenAndItsButton)
{
    // Each call flips full screen, and the maximise button's toggle state follows it.
    window->maximiseButtonPressed();
    EXPECT_TRUE (window->isFullScreen());
    EXPECT_TRUE (window->getMaximiseButton()->getToggleState());
    window->maximiseButtonPressed();
    EXPECT_FALSE (window->isFullScreen());
    EXPECT_FALSE (window->getMaximiseButton()->getToggleState());
}

TEST (StndlPluginAppWindowPosition, SavedPositionIsPulledOntoADisplayOrCentred)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* main = displays.getPrimaryDisplay();
    ASSERT_NE (main, nullptr);
    const auto area = main->userArea;
    const juce::Rectangle<int> size (0, 0, 800, 600);
    // The top-left that centres an 800 × 600 window in the primary display's user area.
    const auto centred = area.getCentre() - juce::Point<int> (400, 300);

    struct Case
    {
        int x, y;
        juce::Point<int> expected;
    };
    // A negative x or y falls back to centring. A point inside the area stays as it is. A point
    // far past the bottom-right is pulled back so the window's right and bottom edges meet the
    // area's.
    for (const auto& c : { Case { -100, 40, centred }, Case { 40, -100, centred },
                           Case { area.getX() + 100, area.getY() + 200, { area.getX() + 100, area.getY() + 200 } },
                           Case { area.getRight() + 5000, area.getBottom() + 5000,
                                  { area.getRight() - 800, area.getBottom() - 600 } } })
        EXPECT_EQ (cmn::chooseWindowPosition (c.x, c.y, size, displays), c.expected) << c.x << ", " << c.y;

    // Wider than the screen (the compact view at 150 % on 1920 pixels): centring would put the
    // left edge, with the toolbar that moves the window, off the screen.
    const juce::Rectangle<int> wide (0, 0, area.getWidth() + 75, 501);
    // With no saved position the window is centred vertically at y = top + height / 2 − 250 (501 /
    // 2 in integers). Its x is clamped to the area's left edge instead.
    EXPECT_EQ (cmn::chooseWindowPosition (cmn::StndlPluginApp::unsetPosition, cmn::StndlPluginApp::unsetPosition, wide, displays),
               juce::Point<int> (area.getX(), area.getY() + area.getHeight() / 2 - 501 / 2));
}

TEST_F (StndlPluginFrameWndTest, DraggingTheCompactStripMovesTheWindowOnlyInTheStandaloneApp)
{
    auto* editor = dynamic_cast<cmn::PluginEditor*> (&this->editor());
    ASSERT_NE (editor, nullptr);
    // The compact view replaces the control panel with the strip cast below.
    editor->setViewMode (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto* strip = dynamic_cast<cmn::PluginControlPanelCompact*> (editor->getControlPanel());
    ASSERT_NE (strip, nullptr);

    auto& wrapper = cmn::IAppAdapter::getInstance()->wrapperType;
    // Saved because each case below overwrites the shared wrapper type.
    const int wrapperBeforeTest = wrapper.load();
    // A real press on the strip's background near its top-left corner, moved 40 pixels right
    // and 25 down through the X server (a window follows the pointer itself, not an event's copy).
    const auto xdotool = [] (juce::StringArray args)
    {
        // ASSERT_TRUE returns from the function it is in, so a failed start ends only this call of
        // the lambda. Otherwise it waits up to 5 s for xdotool to exit.
        juce::ChildProcess p;
        args.insert (0, "xdotool");
        ASSERT_TRUE (p.start (args));
        p.waitForProcessToFinish (5000);
    };
    const auto drag = [&]
    {
        // Lets the previous case's move back and its setting change settle before positions are
        // read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        // Point (6, 6) lies on the strip's background, near its top-left corner.
        const auto start = strip->localPointToGlobal (juce::Point<int> (6, 6));
        const auto before = window->getPosition();
        // With --sync, xdotool waits until the pointer has arrived before it presses.
        xdotool ({ "mousemove", "--sync", juce::String (start.x), juce::String (start.y), "mousedown", "1" });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        // The pointer moves in two steps, to (20, 12) and then (40, 25), so the window sees a drag
        // rather than a jump.
        xdotool ({ "mousemove", "--sync", juce::String (start.x + 20), juce::String (start.y + 12) });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        xdotool ({ "mousemove", "--sync", juce::String (start.x + 40), juce::String (start.y + 25) });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        xdotool ({ "mouseup", "1" });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        // Measures the move, then puts the window back so every case starts from the same place.
        const auto moved = window->getPosition() - before;
        window->setTopLeftPosition (before);
        return moved;
    };

    struct Case
    {
        int wrapperType;
        bool nativeWindow;
        juce::Point<int> moved;
    };
    // Only wrapper type 6 without a native window moves by the full (40, 25). Turning on
    // native_window, or using wrapper type 3, leaves the window where it was.
    for (const auto& c : { Case { 6, false, { 40, 25 } }, Case { 6, true, {} }, Case { 3, false, {} } })
    {
        SCOPED_TRACE ("wrapper " + juce::String (c.wrapperType) + ", native window " + juce::String ((int) c.nativeWindow));
        wrapper = c.wrapperType;
        settings->setValue ("native_window", c.nativeWindow);
        EXPECT_EQ (drag(), c.moved);
    }
    // Restored by hand, because TearDown resets only the holder's wrapper type and not this
    // adapter's atomic one.
    wrapper = wrapperBeforeTest;
}
