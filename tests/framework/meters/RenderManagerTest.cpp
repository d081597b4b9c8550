/*
 * Tests cmn::RenderManager in software mode. Components are registered, the manager is attached to
 * a target component, and each frame first records the layout and then renders into an image at a
 * pixel scale. The fixture owns a 400 x 300 target and a frame helper that keeps this order of
 * calls, and its destructor detaches the manager. The test renderers expose counters of created,
 * rendered and closed calls, and the sizes they were last given.
 */
#include <gtest/gtest.h>

#include "framework/meters/RenderManager.h"
#include "support/TestRenderer.h"

namespace
{
const juce::Colour clear (cmn::RenderManager::clearColour);

/** Edge pixels of a fill may lose a little coverage to antialiasing. */
bool isBlue (juce::Colour c)
{
    // Red and green must be exactly zero, but blue only above 240, to allow for the antialiased
    // edge.
    return c.getBlue() > 240 && c.getRed() == 0 && c.getGreen() == 0;
}

struct SoftwareRender : ::testing::Test
{
    cmn::RenderManager manager { {}, false };
    juce::Component target;

    SoftwareRender() { target.setBounds (0, 0, 400, 300); }
    // Detaching in the destructor releases the renderers even when a test returns early.
    ~SoftwareRender() override { manager.detach(); }

    juce::Image frame (float scale = 1.0f)
    {
        // The layout is recorded before every render, so bounds and visibility changed between
        // frames take effect.
        manager.recordLayout();
        juce::Image image (juce::Image::ARGB, juce::roundToInt (400 * scale), juce::roundToInt (300 * scale), true);
        manager.renderFrame (image, scale);
        return image;
    }
};
} // namespace

TEST_F (SoftwareRender, RegistrationTakesRenderersOnlyAndOnlyOnce)
{
    juce::Component plain;
    manager.registerComponent (&plain);
    // A plain component is not a renderer, so it is not registered.
    EXPECT_EQ (manager.indexOf (&plain), -1);

    FillRenderer r (&manager, juce::Colours::red);
    manager.registerComponent (&r);
    // Registering twice still leaves a single entry, at index 0.
    manager.registerComponent (&r);
    EXPECT_EQ (manager.indexOf (&r), 0);
    manager.unregisterComponent (&r);
    EXPECT_EQ (manager.indexOf (&r), -1);
    manager.unregisterComponent (&r); // ignored
}

TEST_F (SoftwareRender, ComponentsOutsideTheTargetWaitUntilTheyAreInsideAndVisible)
{
    FillRenderer r (&manager, juce::Colours::red);
    r.setBounds (10, 10, 50, 50);
    manager.registerComponent (&r);
    manager.attachTo (target);
    frame();
    EXPECT_EQ (r.created, 0) << "not inside the target";
    EXPECT_EQ (r.rendered, 0);

    target.addAndMakeVisible (r);
    auto image = frame();
    EXPECT_EQ (r.created, 1);
    // Setup and drawing happen one frame apart, so the first frame after the renderer becomes
    // visible still shows the clear colour at (20, 20).
    EXPECT_EQ (r.rendered, 0) << "initialised this frame, drawn from the next";
    EXPECT_EQ (image.getPixelAt (20, 20), clear);
    image = frame();
    EXPECT_EQ (r.rendered, 1);
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colour (juce::Colours::red));

    r.setVisible (false);
    frame();
    // Hiding the renderer releases it, and showing it again creates it anew, so created rises to
    // 2.
    EXPECT_EQ (r.closed, 1) << "hidden: released on the next frame";
    r.setVisible (true);
    frame();
    EXPECT_EQ (r.created, 2);
    manager.detach();
    EXPECT_EQ (r.closed, 2) << "detaching releases every renderer";
}

TEST_F (SoftwareRender, ScissorFollowsTheScaledBoundsAndRenderersGetTheirRecordedSize)
{
    // At a scale of 1.5 the edges 10, 111 and 31 become 15, 167 and 47, with the .5 values going
    // up.
    EXPECT_EQ (cmn::RenderManager::scaledBounds ({ 10, 10, 101, 21 }, 1.5f), juce::Rectangle<int> (15, 15, 152, 32));

    FillRenderer r (&manager, juce::Colours::blue);
    target.addAndMakeVisible (r);
    r.setBounds (10, 10, 101, 21);
    manager.registerComponent (&r);
    manager.attachTo (target);

    for (float scale : { 1.0f, 1.5f })
    {
        // The first frame at each scale lets the renderer settle; only the second frame is
        // checked.
        frame (scale);
        const auto image = frame (scale);
        const auto s = cmn::RenderManager::scaledBounds (r.getBounds(), scale);
        // The corners just inside the scaled bounds are blue and the pixels just outside are
        // clear, so the scissor and the fill line up.
        EXPECT_TRUE (isBlue (image.getPixelAt (s.getX(), s.getY()))) << scale;
        EXPECT_TRUE (isBlue (image.getPixelAt (s.getRight() - 1, s.getBottom() - 1))) << scale;
        EXPECT_EQ (image.getPixelAt (s.getX() - 1, s.getY()), clear) << scale;
        EXPECT_EQ (image.getPixelAt (s.getRight(), s.getBottom() - 1), clear) << scale;
        EXPECT_EQ (image.getPixelAt (s.getX(), s.getBottom()), clear) << scale;
        // The renderer gets its unscaled local size, whatever the pixel scale.
        EXPECT_EQ (r.lastSize, juce::Rectangle<int> (0, 0, 101, 21));
        EXPECT_EQ (r.lastVisible, juce::Rectangle<int> (0, 0, 101, 21));
    }

    r.setBounds (380, 290, 50, 50); // partly outside the window
    frame();
    // Bounds of 380..430 by 290..340 in a 400 x 300 target leave 20 x 10 visible.
    EXPECT_EQ (r.lastVisible, juce::Rectangle<int> (0, 0, 20, 10));
    r.setBounds (500, 500, 50, 50);
    frame();
    EXPECT_TRUE (r.lastVisible.isEmpty());
}

TEST_F (SoftwareRender, DeletedComponentsLeaveWithoutBeingCalled)
{
    manager.attachTo (target);
    auto* r = new FillRenderer (&manager, juce::Colours::green, false);
    target.addAndMakeVisible (r);
    r->setBounds (0, 0, 20, 20);
    manager.registerComponent (r);
    frame();
    frame();
    delete r; // no unregistering: the listener removes the entry, and never calls the gone renderer
    EXPECT_EQ (manager.indexOf (r), -1);
    // The pixel stays clear, because nothing draws where the deleted renderer was.
    EXPECT_EQ (frame().getPixelAt (5, 5), clear);
}
