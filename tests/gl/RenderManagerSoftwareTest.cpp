/*
 * Tests the render manager's software backend and the check that chooses it. SoftwareWindow places
 * a Painted renderer inside a panel, registers it, puts itself on the desktop and attaches the
 * manager in its constructor, so frames begin as soon as it exists. settle waits for the frame
 * count to stop moving, and screen reads back what X shows. The tests check that frames come only
 * on news or a repaint, at most about sixty a second, and that they are copied or blended under
 * the renderer's own painting. They also check that a hidden ancestor or an unmapped window stops
 * frames and releases the renderer, that a 40 ms render leaves the message thread free, and that
 * OpenGLSupport reports no context on a display without GLX or when forced.
 */
#include <gtest/gtest.h>

#include "framework/meters/OpenGLSupport.h"
#include "framework/meters/RenderManager.h"
#include "support/MessagePump.h"
#include "support/TestRenderer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
/** A window as an editor is: a panel holding a renderer, the renderer's own painting (a red
    square) over what the render manager draws, and the manager's software backend. */
struct SoftwareWindow : juce::Component
{
    struct Painted : FillRenderer
    {
        using FillRenderer::FillRenderer;
        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colours::red);
            g.fillRect (square);
        }
        // Given in fill's coordinates: with fill at 10,10 it covers 40..50 by 12..22 in the
        // window, where the tests look at 45,17.
        const juce::Rectangle<int> square { 30, 2, 10, 10 };
    };

    // Declared before fill, whose initialiser takes its address; it has no context callback and
    // uses the software backend.
    cmn::RenderManager manager { {}, cmn::RenderManager::Backend::software };
    juce::Component panel;
    Painted fill { &manager, juce::Colour (0xff2040e0) };

    explicit SoftwareWindow (juce::Colour fillColour = juce::Colour (0xff2040e0), bool fillDeclaresOpaque = false)
    {
        fill.colour = fillColour;
        fill.declaresOpaque = fillDeclaresOpaque;
        setSize (300, 200);
        addAndMakeVisible (panel);
        panel.setBounds (0, 0, 300, 200);
        panel.addAndMakeVisible (fill);
        fill.setBounds (10, 10, 101, 21);
        manager.registerComponent (&fill);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        manager.attachTo (*this);
    }

    ~SoftwareWindow() override
    {
        manager.unregisterComponent (&fill);
        manager.detach();
    }

    // Black under everything, so a translucent frame blends over a known colour and pixels outside
    // fill read black.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    /** Pumps until the frame count has stayed put for `quietMs`, and returns it. */
    int settle (int quietMs = 300)
    {
        // Waits through at least one quiet period and at most 40, which is about 12 seconds at 300
        // ms; a round is quiet when the count did not move during it.
        int last = -1;
        for (int i = 0; i < 40 && last != manager.getFrameCount(); ++i)
        {
            last = manager.getFrameCount();
            pumpMessagesUntil ([] { return false; }, quietMs);
        }
        return manager.getFrameCount();
    }

    /** What reached the screen, read through a connection of our own. */
    juce::Image screen()
    {
        juce::Image result (juce::Image::RGB, getWidth(), getHeight(), true);
        Display* display = XOpenDisplay (nullptr);
        // Without a display the image stays black, so the colour checks fail rather than crash.
        if (display == nullptr)
            return result;
        const auto xwindow = (Window) (juce::pointer_sized_int) getPeer()->getNativeHandle();
        if (XImage* image = XGetImage (display, xwindow, 0, 0, (unsigned) getWidth(), (unsigned) getHeight(), AllPlanes, ZPixmap))
        {
            for (int y = 0; y < getHeight(); ++y)
                for (int x = 0; x < getWidth(); ++x)
                {
                    const auto p = XGetPixel (image, x, y);
                    // Assumes red, green and blue in bits 16-23, 8-15 and 0-7, as a 24-bit
                    // TrueColor visual lays them out.
                    result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
                }
            XDestroyImage (image);
        }
        XCloseDisplay (display);
        return result;
    }
};

bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) < 8 && std::abs (a.getGreen() - b.getGreen()) < 8 && std::abs (a.getBlue() - b.getBlue()) < 8;
}
} // namespace

TEST (RenderManagerSoftware, DrawsOnlyWhenARendererHasNewsAndAtMostSixtyTimesASecond)
{
    SoftwareWindow window;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.fill.rendered.load() >= 1; }, 5000)) << "no first frame";
    const int settled = window.settle();
    EXPECT_LE (settled, 3) << "a first frame, and no more without news";

    pumpMessagesUntil ([] { return false; }, 500);
    EXPECT_EQ (window.manager.getFrameCount(), settled) << "nothing new, no frame";

    // One piece of news must give exactly one frame, which settle then confirms.
    window.fill.news = true;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window.manager.getFrameCount() > settled; }, 1000));
    EXPECT_EQ (window.settle(), settled + 1) << "one frame for one piece of news";

    const int before = window.manager.getFrameCount();
    // A repaint with no news is also a reason to draw.
    window.fill.repaint();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window.manager.getFrameCount() > before; }, 1000)) << "a repaint brings a frame";
    window.settle();

    window.fill.alwaysNew = true;
    const int start = window.manager.getFrameCount();
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    pumpMessagesUntil ([] { return false; }, 1000);
    // Frames per measured millisecond, times 1000. The cap of 61 leaves one frame of slack over
    // 60, and 20 is the floor.
    const double fps = (window.manager.getFrameCount() - start) * 1000.0 / (juce::Time::getMillisecondCounterHiRes() - t0);
    std::printf ("software frames per second with news every frame: %.1f\n", fps);
    EXPECT_LE (fps, 61.0);
    EXPECT_GE (fps, 20.0);
    window.fill.alwaysNew = false;
}

// A renderer that covers its area with opaque colour gets a frame without alpha, which the
// window copies; any other gets one with alpha, blended over what lies under it (black here).
TEST (RenderManagerSoftware, TheWindowShowsTheFrameUnderTheRenderersOwnPainting)
{
    // In the translucent case, alpha 0x80 over black about halves each channel: 0x20 to 0x10, 0x40
    // to 0x20 and 0xe0 to 0x70.
    const struct
    {
        const char* what;
        juce::Colour fill;
        bool opaque;
        juce::Colour seen;
    } cases[] = {
        { "opaque, copied", juce::Colour (0xff2040e0), true, juce::Colour (0xff2040e0) },
        { "opaque, blended", juce::Colour (0xff2040e0), false, juce::Colour (0xff2040e0) },
        { "translucent", juce::Colour (0x802040e0), false, juce::Colour (0xff102070) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SoftwareWindow window (c.fill, c.opaque);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window.fill.rendered.load() >= 1; }, 5000));
        window.settle();
        const auto screen = window.screen();
        // Point 15,25 lies inside fill (10..110 by 10..30) and below the red square.
        EXPECT_TRUE (near (screen.getPixelAt (15, 25), c.seen)) << screen.getPixelAt (15, 25).toString();
        // fill's 101 columns start at 10, so 110 is its last column and 111 the first one outside.
        EXPECT_TRUE (near (screen.getPixelAt (110, 30), c.seen)) << "to the last pixel column";
        EXPECT_TRUE (near (screen.getPixelAt (111, 30), juce::Colours::black)) << "nothing outside the component";
        EXPECT_TRUE (near (screen.getPixelAt (45, 17), juce::Colours::red)) << "the component's painting lies over the frame";
    }
}

TEST (RenderManagerSoftware, NothingIsDrawnForARendererThatIsNotShowing)
{
    SoftwareWindow window;
    // created must be exactly 1 here, so the later counts (closed 1, then created 2) show one
    // release and one re-creation.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.fill.created.load() == 1 && window.fill.rendered.load() >= 1; }, 5000));
    window.fill.alwaysNew = true;

    const auto framesStop = [&] (const char* what)
    {
        // getNumShowing reaching 0 shows the manager saw the renderer leave the screen; after that
        // no frame may follow, even with news every frame.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return window.manager.getNumShowing() == 0; }, 2000)) << what;
        const int before = window.settle();
        pumpMessagesUntil ([] { return false; }, 500);
        EXPECT_EQ (window.manager.getFrameCount(), before) << what;
    };
    const auto framesRun = [&] (const char* what)
    {
        const int before = window.manager.getFrameCount();
        // Needs more than three new frames, so one stray frame cannot pass for frames running
        // again.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return window.manager.getFrameCount() > before + 3; }, 3000)) << what;
    };

    window.panel.setVisible (false); // an ancestor, not the renderer
    framesStop ("hidden ancestor");
    EXPECT_EQ (window.fill.closed.load(), 1) << "released while not shown";
    window.panel.setVisible (true);
    framesRun ("ancestor shown again");
    EXPECT_EQ (window.fill.created.load(), 2);

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto xwindow = (Window) (juce::pointer_sized_int) window.getPeer()->getNativeHandle();
    // Unmapped through a separate connection; XSync makes the server act before the wait begins.
    XUnmapWindow (display, xwindow);
    XSync (display, False);
    framesStop ("unmapped window");
    XMapWindow (display, xwindow);
    XSync (display, False);
    framesRun ("mapped again");
    XCloseDisplay (display);

    window.fill.alwaysNew = false;
}

TEST (RenderManagerSoftware, ASlowFrameDoesNotHoldTheMessageThread)
{
    struct Slow : FillRenderer
    {
        using FillRenderer::FillRenderer;
        void render (cmn::RenderContext& ctx, juce::Rectangle<int> visible) override
        {
            // Each frame takes 40 ms, longer than the 20 ms latency allowed below, so a frame run
            // on the message thread would show up.
            std::this_thread::sleep_for (std::chrono::milliseconds (40));
            FillRenderer::render (ctx, visible);
        }
    };
    SoftwareWindow window;
    // Added straight to the window beside the panel and registered by hand, so it is unregistered
    // again at the end before it goes out of scope.
    Slow slow (&window.manager, juce::Colours::green);
    window.addAndMakeVisible (slow);
    slow.setBounds (150, 100, 50, 50);
    window.manager.registerComponent (&slow);
    slow.alwaysNew = true;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return slow.rendered.load() >= 2; }, 5000));

    // Message-thread work posted while frames take 40 ms each runs within a few milliseconds.
    double worstMs = 0.0;
    // Forty posts 7 ms apart span many 40 ms frames, so some of them land while a render is under
    // way.
    for (int i = 0; i < 40; ++i)
    {
        std::atomic<bool> ran { false };
        const auto posted = juce::Time::getMillisecondCounterHiRes();
        double latency = 0.0;
        juce::MessageManager::callAsync ([&] { latency = juce::Time::getMillisecondCounterHiRes() - posted; ran = true; });
        pumpMessagesUntil ([&] { return ran.load(); }, 2000);
        worstMs = juce::jmax (worstMs, latency);
        std::this_thread::sleep_for (std::chrono::milliseconds (7));
    }
    std::printf ("worst message latency during 40 ms frames: %.2f ms\n", worstMs);
    EXPECT_LT (worstMs, 20.0);
    slow.alwaysNew = false;
    window.manager.unregisterComponent (&slow);
}

TEST (OpenGLSupport, ADisplayWithoutGlxOrAForcedSwitchGivesTheSoftwareBackend)
{
    // Null names the default display, the one the tests run on.
    EXPECT_TRUE (cmn::OpenGLSupport::displayCanCreateContext (nullptr)) << "this test display has GLX";

    // A display of our own without the GLX extension, started by argv.
    const int number = 200 + (int) (getpid() % 300);
    const auto name = ":" + juce::String (number);
    juce::ChildProcess xvfb;
    // Xvfb's "-extension GLX" turns that extension off, and "-nolisten tcp" stops it accepting TCP
    // connections.
    ASSERT_TRUE (xvfb.start (juce::StringArray { "Xvfb", name, "-extension", "GLX", "-nolisten", "tcp", "-screen", "0", "320x240x24" }, 0));
    bool reachable = false;
    // Makes up to 100 tries 50 ms apart, about five seconds, for the server to accept connections.
    for (int i = 0; i < 100 && ! reachable; ++i)
    {
        if (Display* d = XOpenDisplay (name.toRawUTF8()))
        {
            reachable = true;
            XCloseDisplay (d);
        }
        else
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }
    ASSERT_TRUE (reachable);
    EXPECT_FALSE (cmn::OpenGLSupport::displayCanCreateContext (name.toRawUTF8()));
    xvfb.kill();

    ::setenv (cmn::OpenGLSupport::forceSoftwareVariable, "1", 1);
    EXPECT_FALSE (cmn::OpenGLSupport::canCreateContext());
    {
        // Scoped so the manager is gone before the variable changes.
        cmn::RenderManager manager;
        EXPECT_EQ (manager.getBackend(), cmn::RenderManager::Backend::software);
    }
    ::setenv (cmn::OpenGLSupport::forceSoftwareVariable, "0", 1);
    EXPECT_TRUE (cmn::OpenGLSupport::canCreateContext());
    ::unsetenv (cmn::OpenGLSupport::forceSoftwareVariable);
}
