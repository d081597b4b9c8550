/*
 * Checks that a renderer inside an editor scaled by an affine transform fills exactly its place in
 * the window's frame, at several editor scales and pixel ratios. BoundsRenderer registers itself
 * when built, unregisters when destroyed, and fills its local bounds in blue. boundsOfColour finds
 * the box around all blue pixels, which is compared with the area worked out through the component
 * hierarchy.
 */
#include <gtest/gtest.h>

#include "framework/meters/RenderManager.h"
#include "framework/meters/vg/Context.h"

namespace
{
const juce::Colour clear (cmn::RenderManager::clearColour);

/** Fills exactly its own local bounds, so that a frame shows where and how large it drew. */
struct BoundsRenderer : juce::Component, cmn::IRenderer
{
    // Registering in the constructor and unregistering in the destructor ties the manager's entry
    // to this object's lifetime.
    explicit BoundsRenderer (cmn::RenderManager& m) : manager (m) { manager.registerComponent (this); }
    ~BoundsRenderer() override { manager.unregisterComponent (this); }

    void render (cmn::RenderContext& ctx, juce::Rectangle<int>) override
    {
        ctx.vg.beginPath();
        // Only the renderer's size is used here. Placing and scaling it are left to the manager's
        // transform, which is what the test checks.
        ctx.vg.rect (ctx.localBounds.withZeroOrigin().toFloat());
        ctx.vg.fillColour (juce::Colours::blue);
        ctx.vg.fill();
    }

    cmn::RenderManager& manager;
};

juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Colour colour)
{
    juce::Rectangle<int> r;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });
    return r;
}
} // namespace

// A window holding an editor scaled by its own transform (the compact view's 75 ... 150 %): a
// renderer inside draws over exactly its place in the window, at every scale and pixel ratio.
TEST (RenderScale, ARendererInsideAScaledEditorFillsExactlyItsPlace)
{
    // There are eight combinations, and each builds its own manager and components, so nothing
    // carries over between passes.
    for (float editorScale : { 0.75f, 1.0f, 1.25f, 1.5f })
        for (float pixelRatio : { 1.0f, 2.0f })
        {
            SCOPED_TRACE ("editor " + juce::String (editorScale) + ", pixels " + juce::String (pixelRatio));
            cmn::RenderManager manager ({}, false);
            juce::Component window, editor;
            window.setBounds (0, 0, 600, 400);
            editor.setBounds (0, 0, 400, 260);
            // At a scale of 1.5, the screen at 120, 40, 160 x 100 lands at 180, 60, 240 x 150 in
            // the window, and at a pixel ratio of 2 that doubles again.
            editor.setTransform (juce::AffineTransform::scale (editorScale));
            window.addAndMakeVisible (editor);
            BoundsRenderer screen (manager);
            screen.setBounds (120, 40, 160, 100);
            editor.addAndMakeVisible (screen);
            manager.attachTo (window);
            manager.recordLayout();

            juce::Image image (juce::Image::ARGB, juce::roundToInt (600 * pixelRatio), juce::roundToInt (400 * pixelRatio), true);
            manager.renderFrame (image, pixelRatio);
            // Two frames are rendered: the renderer is set up on the first and drawn on the
            // second.
            manager.renderFrame (image, pixelRatio);

            // The expected place is the window's own mapping of the screen's local area, times the
            // pixel ratio.
            const auto place = window.getLocalArea (&screen, screen.getLocalBounds().toFloat()) * pixelRatio;
            const auto drawn = boundsOfColour (image, juce::Colours::blue);
            // Each edge gets one pixel of slack for rounding.
            EXPECT_NEAR (drawn.getX(), place.getX(), 1.0);
            EXPECT_NEAR (drawn.getY(), place.getY(), 1.0);
            EXPECT_NEAR (drawn.getRight(), place.getRight(), 1.0);
            EXPECT_NEAR (drawn.getBottom(), place.getBottom(), 1.0);
            // Counts clear pixels inside the blue box, so that gaps in the fill are caught and not
            // only its outer extent.
            int uncovered = 0;
            for (int y = drawn.getY(); y < drawn.getBottom(); ++y)
                for (int x = drawn.getX(); x < drawn.getRight(); ++x)
                    uncovered += image.getPixelAt (x, y) == clear ? 1 : 0;
            EXPECT_EQ (uncovered, 0) << "no background shows inside the screen";

            // The screen is taken out of the editor and the manager detached before the pass's
            // locals leave scope.
            editor.removeChildComponent (&screen);
            manager.detach();
        }
}
