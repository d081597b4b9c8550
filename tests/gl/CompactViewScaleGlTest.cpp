/*
 * Checks that the compact view's small spectrum screen is drawn exactly over its own bounds at
 * view scales of 75, 100, 125 and 150 % when the editor renders through OpenGL. The fixture opens
 * a standalone frame window over a holder that gets a fake audio device type, with the default
 * theme applied. TearDown restores every global the fixture changed: the wrapper type, the device
 * hook and the default look-and-feel. A FrameReader hooked to the render manager's frame-end
 * callback copies the framebuffer after each frame, and the test thread turns that copy into an
 * Image. The test finds the screen with findScreen, maps its bounds into framebuffer pixels,
 * checks the pixels inside them, and uses peakFraction to compare where the trace sits at each
 * scale with where it sits at 100 %.
 */
#include "framework/look/KvLook.h"
#include "framework/editor/PluginEditor.h"
#include "framework/meters/RenderManager.h"
#include "framework/resources/SettingsFile.h"
#include "framework/standalone/StndlPluginClientWnd.h"
#include "framework/standalone/StndlPluginFrameWnd.h"
#include "framework/standalone/StndlPluginHolder.h"
#include "framework/resources/Themes.h"
#include "product/Oscilloscope.h"
#include "support/FakeAudioDeviceType.h"
#include "support/LayerSnapshot.h"
#include "support/MessagePump.h"
#include "support/ToneFeeder.h"

#include <gtest/gtest.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

namespace
{
/** The GL frame of the whole window as last drawn, read at each frame's end. */
struct FrameReader
{
    // Called from the frame-end callback, which may run on a different thread from the test's,
    // hence the lock around the buffer and the atomic frame counter.
    void read (juce::OpenGLContext& gl)
    {
        using namespace juce::gl;
        GLint viewport[4] {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        const juce::ScopedLock sl (lock);
        // Elements 2 and 3 of the viewport are its width and height, so the copy follows the
        // framebuffer's size through scale changes.
        width = viewport[2];
        height = viewport[3];
        // Four bytes per RGBA pixel; a 0 x 0 viewport leaves the buffer empty.
        pixels.resize ((size_t) (width * height * 4));
        // glReadPixels fills rows from the bottom of the framebuffer upward, which image() turns
        // the right way up.
        glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Counted only after the copy, so a waiter that sees the count rise can read a frame at
        // least that new.
        ++frames;
    }

    juce::Image image()
    {
        const juce::ScopedLock sl (lock);
        // jmax keeps the Image at least 1 x 1 before any frame has been read; the loops then copy
        // nothing and the image stays cleared.
        juce::Image result (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Flips vertically: image row y comes from GL row height - 1 - y, so with a height
                // of 600, row 0 reads GL row 599.
                const auto* p = pixels.data() + ((size_t) (height - 1 - y) * (size_t) width + (size_t) x) * 4;
                // The framebuffer's alpha is dropped and every pixel is made opaque.
                result.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2], (juce::uint8) 255));
            }
        return result;
    }

    juce::CriticalSection lock;
    std::vector<juce::uint8> pixels;
    int width = 0, height = 0;
    std::atomic<int> frames { 0 };
};

// Depth-first search for the first Oscilloscope that is in spectrum mode and showing. Other
// instances are skipped, but their children are still searched. Returns nullptr if nothing
// matches.
Oscilloscope* findScreen (juce::Component& root)
{
    if (auto* o = dynamic_cast<Oscilloscope*> (&root); o != nullptr && o->isSpectrumMode() && o->isShowing())
        return o;
    for (auto* child : root.getChildren())
        if (auto* found = findScreen (*child))
            return found;
    return nullptr;
}

struct CompactViewScale : ::testing::Test
{
    // Saved at construction so TearDown can put this process-wide value back for later tests.
    const juce::AudioProcessor::WrapperType wrapperBefore = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    std::shared_ptr<cmn::KvLook> look = cmn::KvLook::getInstance();
    std::unique_ptr<cmn::StndlPluginHolder> holder;
    std::unique_ptr<cmn::StndlPluginFrameWnd> window;

    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        cmn::applyTheme (*look, settings->getThemeTree ("Default"));
        // Set before the holder is built, so that its device manager gets the fake device type.
        cmn::StndlPluginHolder::deviceTypeHook = [] (juce::AudioDeviceManager& devices)
        { devices.addAudioDeviceType (std::make_unique<FakeAudioDeviceType>()); };
        holder = std::make_unique<cmn::StndlPluginHolder> (nullptr, false, juce::String(), nullptr,
                                                           juce::Array<cmn::StndlPluginHolder::PluginInOuts>());
        window = std::make_unique<cmn::StndlPluginFrameWnd> (holder.get());
        window->setVisible (true);
        // Lets the window show and lay out before the test uses it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    void TearDown() override
    {
        // The window goes first because it was built over holder.get().
        window.reset();
        holder.reset();
        cmn::StndlPluginHolder::deviceTypeHook = nullptr;
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapperBefore;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
};

/** Where, as a fraction of the screen's width, the highest point of the output trace lies. */
float peakFraction (const juce::Image& frame, juce::Rectangle<int> screen)
{
    // Scans from the top row down, 3 pixels in from each edge, and returns at the first pixel
    // whose red exceeds its green by more than 30. The result is the offset over the width: x =
    // 150 in a screen starting at 100 and 200 wide gives 0.25. Returns -1 if no such pixel is
    // found.
    for (int y = screen.getY() + 3; y < screen.getBottom() - 3; ++y)
        for (int x = screen.getX() + 3; x < screen.getRight() - 3; ++x)
            if (const auto c = frame.getPixelAt (x, y); c.getRed() > c.getGreen() + 30)
                return (float) (x - screen.getX()) / (float) screen.getWidth();
    return -1.0f;
}
} // namespace

// The compact view's small spectrum screen at 75 ... 150 %: the drawn area is its place in
// the window, with no background showing inside and the trace at the same place relative to
// the screen at every scale.
TEST_F (CompactViewScale, TheSpectrumScreenDrawsExactlyInsideItsBezelAtEveryScale)
{
    auto* editor = dynamic_cast<cmn::PluginEditor*> (window->getClient()->editor.getComponent());
    ASSERT_NE (editor, nullptr);
    // true selects the compact view, whose small spectrum screen is under test.
    editor->setViewMode (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    FrameReader reader;
    auto& manager = editor->getRenderManager();
    // Detached first so the backend can be switched to OpenGL and the callback installed before it
    // attaches to the top-level window, whose whole frame the reader copies.
    manager.detach();
    manager.setBackend (cmn::RenderManager::Backend::openGL);
    manager.setFrameEndCallback ([&reader] (juce::OpenGLContext& gl) { reader.read (gl); });
    manager.attachTo (*editor->getTopLevelComponent());

    auto& processor = editor->getPluginProcessor();
    processor.prepareToPlay (48000.0, 512);
    ToneFeeder tone (processor);
    // Pumps messages until the reader has counted extra more frames, for at most 30 s; returns
    // false on timeout.
    const auto framesAfter = [&] (int extra)
    {
        const int wanted = reader.frames.load() + extra;
        return pumpMessagesUntil ([&] { return reader.frames.load() >= wanted; }, 30000);
    };

    std::map<int, float> peaks;
    for (float scale : { 1.0f, 0.75f, 1.25f, 1.5f })
    {
        // Rounded so that 0.75 becomes exactly 75 for the map keys and the file names.
        const int percent = juce::roundToInt (scale * 100.0f);
        SCOPED_TRACE (juce::String (percent) + " %");
        editor->setViewScale (scale);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        // 30 more frames make sure the image read next was drawn after the scale change.
        ASSERT_TRUE (framesAfter (30)) << "no GL frames";

        auto* screen = findScreen (*editor);
        ASSERT_NE (screen, nullptr);
        const auto frame = reader.image();
        auto* top = editor->getTopLevelComponent();
        // Framebuffer pixels per component unit: a 1600-pixel frame over an 800-wide window gives
        // 2.
        const float pixelRatio = (float) frame.getWidth() / (float) top->getWidth();
        const auto place = (top->getLocalArea (screen, screen->getLocalBounds().toFloat()) * pixelRatio).toNearestInt();

        // The saved copy lays the component layer over the GL frame for viewing; the checks below
        // read the frame alone.
        auto composed = frame.createCopy();
        {
            juce::Graphics g (composed);
            g.drawImageAt (top->createComponentSnapshot (top->getLocalBounds(), true, pixelRatio), 0, 0);
        }
        if (percent == 75 || percent == 150)
            saveSnapshot (composed, "compact_view_" + juce::String (percent) + ".png");

        // A pixel equal to the clear colour inside the screen means nothing was drawn there.
        const juce::Colour clear (cmn::RenderManager::clearColour), background (Oscilloscope::backgroundColour);
        int uncovered = 0;
        // Keeps a 1-pixel margin, where a fractional edge may round either way.
        for (int y = place.getY() + 1; y < place.getBottom() - 1; ++y)
            for (int x = place.getX() + 1; x < place.getRight() - 1; ++x)
                uncovered += frame.getPixelAt (x, y) == clear ? 1 : 0;
        EXPECT_EQ (uncovered, 0) << "the window's background shows inside the screen " << place.toString();
        // Right and bottom edges are exclusive, hence the -1 shifts to land on the last pixel
        // inside.
        for (auto corner : { place.getTopLeft(), place.getTopRight().translated (-1, 0), place.getBottomLeft().translated (0, -1),
                             place.getBottomRight().translated (-1, -1) })
        {
            // A fractional edge may lose a little coverage to antialiasing.
            const auto c = frame.getPixelAt (corner.x, corner.y);
            // Only red and blue are compared with the screen's background, with a combined
            // tolerance of 4.
            EXPECT_LE (std::abs (c.getRed() - background.getRed()) + std::abs (c.getBlue() - background.getBlue()), 4)
                << "corner " << corner.toString();
        }

        // The trace may take time to appear, so the frame is read again for up to 10 s.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return peakFraction (reader.image(), place) > 0.0f; }, 10000)) << "no trace";
        // Read again rather than kept from the wait, so this may be a newer frame.
        peaks[percent] = peakFraction (reader.image(), place);
    }
    // The loop measured 100 % first; every scale, that one included, must lie within 0.03 of it.
    for (auto [percent, fraction] : peaks)
        EXPECT_NEAR (fraction, peaks[100], 0.03f) << percent << " %: the trace keeps its place on the screen";
    editor->setViewScale (1.0f);
    // The reader goes with this test; the window stays until the fixture's tear-down.
    manager.detach();
    // Clears the lambda that refers to the local reader, so no later frame writes into it once it
    // is gone.
    manager.setFrameEndCallback ({});
}
