/*
 * Checks the render manager's GL backend on a real window. GlWindow registers one FillRenderer
 * and, through the manager's frame-end callback, reads the whole framebuffer back under readLock,
 * so the message thread can sample pixels with pixelAt or snapshot while frames go on. The first
 * test runs at global scales 1 and 1.5. It checks that the context callback runs off the message
 * thread, that the fill lands at the scaled bounds with the clear colour around it, that frames
 * are paced between 5 and 61 a second, and that detaching releases the renderer. The second test
 * reads the X window itself to find the component layer over the GL frame.
 */
#include <gtest/gtest.h>

#include "framework/meters/RenderManager.h"
#include "support/MessagePump.h"
#include "support/TestRenderer.h"

#include <juce_opengl/juce_opengl.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
/** A window whose GL frames the render manager draws, read back at each frame's end. */
struct GlWindow : juce::Component
{
    // Declared before fill, whose initialiser takes its address; the constructor gives it a
    // context-created callback that runs onCreated.
    cmn::RenderManager manager;
    FillRenderer fill { &manager, juce::Colour (0xff2040e0) };
    // Atomic because it is written on the GL thread and read on the message thread, as reads is.
    std::atomic<bool> glThreadSeen { false };
    juce::String version;
    juce::CriticalSection readLock;
    std::vector<juce::uint8> pixels; // RGBA rows, bottom row first
    int readWidth = 0, readHeight = 0;
    std::atomic<int> reads { 0 };

    GlWindow() : manager ([this] (cmn::RenderContext&) { onCreated(); })
    {
        setSize (300, 200);
        addAndMakeVisible (fill);
        fill.setBounds (10, 10, 101, 21);
        fill.alwaysNew = true; // frames as fast as the pace allows
        manager.registerComponent (&fill);
        manager.setFrameEndCallback ([this] (juce::OpenGLContext& gl) { readBack (gl); });
    }

    ~GlWindow() override
    {
        manager.unregisterComponent (&fill);
        // Both calls run in the body, before any member is destroyed, so no later frame renders
        // fill or calls readBack on a half-destroyed window.
        manager.detach();
    }

    void onCreated()
    {
        using namespace juce::gl;
        version = juce::String ((const char*) glGetString (GL_VERSION));
        // True only when the manager's context is current and the caller is not the message
        // thread.
        glThreadSeen = juce::OpenGLContext::getCurrentContext() == &manager.getOpenGLContext()
                       && ! juce::MessageManager::existsAndIsCurrentThread();
    }

    void readBack (juce::OpenGLContext& gl)
    {
        using namespace juce::gl;
        const float s = (float) gl.getRenderingScale();
        // Works in physical pixels: at scale 1.5 the 300 by 200 window reads as 450 by 300, which
        // is 540000 bytes at four per pixel.
        const int w = juce::roundToInt (300.0f * s), h = juce::roundToInt (200.0f * s);
        const juce::ScopedLock sl (readLock);
        pixels.resize ((size_t) (w * h * 4));
        glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        readWidth = w;
        readHeight = h;
        ++reads;
    }

    juce::Colour pixelAt (int x, int y)
    {
        // JUCE's CriticalSection is re-entrant, so snapshot can call this while it already holds
        // the lock without deadlocking.
        const juce::ScopedLock sl (readLock);
        // Flips y to top-first: at scale 1, y 0 maps to buffer row 199, the last row read, which
        // is the top of the window.
        const auto* p = pixels.data() + ((size_t) (readHeight - 1 - y) * (size_t) readWidth + (size_t) x) * 4;
        return juce::Colour (p[0], p[1], p[2], p[3]);
    }

    // The component layer JUCE paints over the GL frame.
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::red);
        // The square covers 40..50 by 12..22, inside the fill's 10..111 by 10..31, so the second
        // test finds it at 45,17.
        g.fillRect (componentLayerSquare);
    }

    const juce::Rectangle<int> componentLayerSquare { 40, 12, 10, 10 };

    juce::Image snapshot()
    {
        const juce::ScopedLock sl (readLock);
        juce::Image image (juce::Image::RGB, readWidth, readHeight, true);
        for (int y = 0; y < readHeight; ++y)
            for (int x = 0; x < readWidth; ++x)
                image.setPixelAt (x, y, pixelAt (x, y));
        return image;
    }
};

bool near (juce::Colour a, juce::Colour b)
{
    // Alpha is ignored, and each channel may differ by up to 7.
    return std::abs (a.getRed() - b.getRed()) < 8 && std::abs (a.getGreen() - b.getGreen()) < 8 && std::abs (a.getBlue() - b.getBlue()) < 8;
}
} // namespace

TEST (RenderManagerGl, DrawsOnJucesGlThreadAtTheScaledBoundsAndPacesFrames)
{
    for (float scale : { 1.0f, 1.5f })
    {
        // The window is created inside the loop, so each pass gets a new context at this scale.
        // The scale is set back to 1 after the loop.
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        GlWindow window;
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        window.manager.attachTo (window);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return window.reads.load() >= 3; }, 20000)) << "no GL frames at scale " << scale;
        std::printf ("GL_VERSION: %s\n", window.version.toRawUTF8());
        EXPECT_TRUE (window.glThreadSeen) << "context-created callback on the GL thread";
        EXPECT_TRUE (window.version.isNotEmpty());
        EXPECT_GT (window.fill.rendered.load(), 0);

        const float s = (float) window.manager.getOpenGLContext().getRenderingScale();
        EXPECT_NEAR (s, scale, 0.01f);
        const auto r = cmn::RenderManager::scaledBounds ({ 10, 10, 101, 21 }, s);
        const juce::Colour clear (cmn::RenderManager::clearColour);
        if (const auto* dir = std::getenv ("KG_SNAPSHOT_DIR"))
            juce::PNGImageFormat().writeImageToStream (window.snapshot(), *juce::File (dir).getChildFile ("gl_" + juce::String (scale) + ".png").createOutputStream());
        // The inside points sit one or two physical pixels in from the scaled edges, and the
        // outside points one or two out.
        EXPECT_TRUE (near (window.pixelAt (r.getX() + 1, r.getY() + 1), window.fill.colour)) << scale;
        EXPECT_TRUE (near (window.pixelAt (r.getRight() - 2, r.getBottom() - 2), window.fill.colour)) << scale;
        EXPECT_TRUE (near (window.pixelAt (r.getX() - 2, r.getY() + 1), clear)) << scale;
        EXPECT_TRUE (near (window.pixelAt (r.getRight() + 1, r.getBottom() + 1), clear)) << scale;

        const int before = window.manager.getFrameCount();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        pumpMessagesUntil ([] { return false; }, 1000);
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        // Divides by the measured span rather than a nominal second, since pumping may overrun. A
        // rate above 61 means the frames are not paced.
        const double fps = (window.manager.getFrameCount() - before) / seconds;
        std::printf ("frames per second at scale %.1f: %.1f\n", scale, fps);
        EXPECT_LE (fps, 61.0);
        EXPECT_GT (fps, 5.0);

        window.manager.detach();
        EXPECT_GE (window.fill.closed.load(), 1) << "detaching releases the renderer on the GL thread";
    }
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

TEST (RenderManagerGl, TheComponentLayerIsPaintedOverTheRenderers)
{
    GlWindow window;
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    window.manager.attachTo (window);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.reads.load() >= 5; }, 20000));
    pumpMessagesUntil ([] { return false; }, 200);

    // What reached the screen, read through a connection of our own.
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto xwindow = (Window) (juce::pointer_sized_int) window.getPeer()->getNativeHandle();
    // Unlike glReadPixels, this reads what the X server shows, including JUCE's component
    // painting.
    XImage* image = XGetImage (display, xwindow, 0, 0, 300, 200, AllPlanes, ZPixmap);
    ASSERT_NE (image, nullptr);
    auto pixel = [image] (int x, int y)
    {
        const auto p = XGetPixel (image, x, y);
        // Takes red, green and blue from bits 16-23, 8-15 and 0-7, as a 24-bit TrueColor visual
        // lays them out.
        return juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff));
    };
    EXPECT_TRUE (near (pixel (15, 15), window.fill.colour)) << pixel (15, 15).toString();
    EXPECT_TRUE (near (pixel (45, 17), juce::Colours::red)) << "component painting lies over the renderer: " << pixel (45, 17).toString();
    EXPECT_TRUE (near (pixel (200, 150), juce::Colour (cmn::RenderManager::clearColour))) << pixel (200, 150).toString();
    XDestroyImage (image);
    XCloseDisplay (display);
}
