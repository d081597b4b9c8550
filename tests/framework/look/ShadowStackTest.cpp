/*
 * Tests ShadowStack, which renders a blurred silhouette of a path into an image at the context's
 * physical scale and then composites it in a colour and offset. It renders again only when the
 * shape, scale, radius or spread changes, while colour and offset changes only recomposite. The
 * tests also cover StackShadow, which keeps one stack per integer id made by fnv1aId, and the
 * fnv1a hash itself. Canvases start cleared or filled with seeded noise, and the checks compare
 * pixels, layer bounds and render counts. A cached draw under a fill is checked byte by byte
 * against a fresh render, over many shapes, positions, fills, offsets, spreads, radii and scales.
 */
#include <gtest/gtest.h>

#include "framework/core/Fnv1a.h"
#include "framework/look/ShadowStack.h"
#include "framework/look/StackShadow.h"

#include <map>

namespace
{
juce::Path box (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}

/** Draws through a stack into a cleared canvas at the given scale and returns the canvas. */
juce::Image drawWith (cmn::ShadowStack& stack, const juce::Path& path, float scale = 1.0f, int size = 120)
{
    juce::Image canvas (juce::Image::ARGB, size, size, true);
    juce::Graphics g (canvas);
    // The scale in the transform is how the stack learns the physical pixel size it must render
    // at.
    g.addTransform (juce::AffineTransform::scale (scale));
    stack.render (g, path);
    return canvas;
}

cmn::ShadowStack makeStack (juce::Colour colour, int radius, juce::Point<int> offset = {})
{
    cmn::ShadowStack stack;
    stack.setColour (colour);
    stack.setOffset (offset.x, offset.y);
    stack.setRadius (radius);
    return stack;
}
} // namespace

TEST (Fnv1a, HashesNamesAtCompileTime)
{
    // Being static_assert, these checks also prove fnv1a can be evaluated at compile time.
    static_assert (cmn::fnv1a ("") == 0x811C9DC5u);
    static_assert (cmn::fnv1a ("a") == 0xE40C292Cu);
    static_assert (cmn::fnv1a ("foobar") == 0xBF9CF968u);
    EXPECT_NE (cmn::fnv1aId ("bubble"), cmn::fnv1aId ("tooltip_wnd"));
}

TEST (ShadowStack, DrawsABlurredSilhouetteAtThePathWithItsOffset)
{
    // Shadow at alpha 153 with radius 4, moved 3 pixels down.
    auto stack = makeStack (juce::Colours::black.withAlpha ((juce::uint8) 153), 4, { 0, 3 });
    const auto canvas = drawWith (stack, box (40, 40, 30, 20));

    EXPECT_EQ (canvas.getPixelAt (55, 50).getAlpha(), 153) << "inside, far from the edges";
    EXPECT_EQ (canvas.getPixelAt (10, 10).getAlpha(), 0) << "beyond the radius";
    // One row inside the path's top and bottom edges: the shadow, moved 3 down, covers the
    // bottom row fully and the top row only with its soft edge.
    const int above = canvas.getPixelAt (55, 41).getAlpha();
    const int below = canvas.getPixelAt (55, 58).getAlpha();
    EXPECT_GT (above, 0);
    EXPECT_LT (above, 153) << "the edge is soft";
    EXPECT_EQ (below, 153) << "the offset moves the shadow down";

    const auto& layer = stack.getLayers().front();
    // Bounds are relative to the path's origin: the 30 by 20 box grows by the radius of 4 on each
    // side, giving 38 by 28 from (-4, -4).
    EXPECT_EQ (layer.shadowBounds, juce::Rectangle<int> (-4, -4, 38, 28));
    // The composited offset is the bounds' corner plus the shadow offset: (-4 + 0, -4 + 3) = (-4,
    // -1).
    EXPECT_EQ (stack.getCompositedOffset(), juce::Point<int> (-4, -1));
}

TEST (ShadowStack, RendersOnlyWhenShapeScaleOrRadiusChange)
{
    auto stack = makeStack (juce::Colours::black, 5);
    // The second identical draw reuses the rendered silhouette.
    drawWith (stack, box (20, 20, 30, 20));
    drawWith (stack, box (20, 20, 30, 20));
    EXPECT_EQ (stack.getRenderCount(), 1) << "the same path twice renders once";

    // The same size at a new position keeps the render: pixel (65, 70) lies inside the new box and
    // (30, 25) inside the old one.
    const auto moved = drawWith (stack, box (50, 60, 30, 20));
    EXPECT_EQ (stack.getRenderCount(), 1) << "a moved path is only drawn elsewhere";
    EXPECT_EQ (moved.getPixelAt (65, 70).getAlpha(), 255);
    EXPECT_EQ (moved.getPixelAt (30, 25).getAlpha(), 0);

    // The composited image is captured so the colour change can be seen to replace it.
    const auto before = stack.getCompositedImage();
    stack.setColour (juce::Colours::red);
    const auto recoloured = drawWith (stack, box (50, 60, 30, 20));
    EXPECT_EQ (stack.getRenderCount(), 1) << "a colour change only recomposites";
    EXPECT_NE (stack.getCompositedImage(), before);
    // Deep inside the box, an opaque red shadow comes out exactly red.
    EXPECT_EQ (recoloured.getPixelAt (65, 70), juce::Colours::red);

    stack.setOffset (2, 2);
    drawWith (stack, box (50, 60, 30, 20));
    EXPECT_EQ (stack.getRenderCount(), 1) << "an offset change only recomposites";

    // The radius changes the blur itself, so the silhouette must be rendered again.
    stack.setRadius (6);
    drawWith (stack, box (50, 60, 30, 20));
    EXPECT_EQ (stack.getRenderCount(), 2) << "a radius change renders";

    // A width one unit larger is a different shape, so it renders a third time.
    drawWith (stack, box (50, 60, 31, 20));
    EXPECT_EQ (stack.getRenderCount(), 3) << "a new shape renders";
}

TEST (ShadowStack, AFractionalScaleRendersAgainOnePixelLargerPerSide)
{
    auto stack = makeStack (juce::Colours::black, 4);
    drawWith (stack, box (10, 10, 20, 10));
    // At scale 1 the 20 by 10 box grows by 4 on each side to 28 by 18.
    EXPECT_EQ (stack.getLayers().front().shadowBounds, juce::Rectangle<int> (-4, -4, 28, 18));

    const auto canvas = drawWith (stack, box (10, 10, 20, 10), 1.5f);
    EXPECT_EQ (stack.getRenderCount(), 2);
    EXPECT_FLOAT_EQ (stack.getScale(), 1.5f);
    const auto& layer = stack.getLayers().front();
    // At scale 1.5 the path's 20 by 10 becomes 30 by 15, and the radius of 4 becomes 6.
    EXPECT_EQ (layer.scaledPathBounds, juce::Rectangle<int> (0, 0, 30, 15));
    EXPECT_EQ (layer.scaledRadius, 6);
    // Each side grows by 7, so the bounds are 30 + 14 = 44 by 15 + 14 = 29.
    EXPECT_EQ (layer.shadowBounds, juce::Rectangle<int> (-7, -7, 44, 29)) << "6 for the radius, 1 for the fraction";
    EXPECT_EQ (stack.getCompositedImage().getWidth(), 44) << "rendered in physical pixels";
    // The path's corner at (10, 10) lands at (15, 15) on the canvas, so (30, 22) lies inside the
    // scaled box.
    EXPECT_EQ (canvas.getPixelAt (30, 22).getAlpha(), 255) << "placed at the path's scaled position";

    drawWith (stack, box (10, 10, 20, 10), 2.0f);
    // At scale 2 the radius is 8 and the sizes are exact: 40 + 16 = 56 by 20 + 16 = 36.
    EXPECT_EQ (stack.getLayers().front().shadowBounds, juce::Rectangle<int> (-8, -8, 56, 36)) << "whole scales add nothing";
}

TEST (ShadowStack, AnEmptyPathKeepsThePreviousImage)
{
    // A radius of 0 gives an unblurred silhouette, which is enough to check that the image is
    // kept.
    auto stack = makeStack (juce::Colours::black, 0);
    drawWith (stack, box (10, 10, 20, 10));
    const auto before = stack.getCompositedImage();
    ASSERT_TRUE (before.isValid());

    // The empty path clears the layer's image but leaves the composited image from the last real
    // path.
    drawWith (stack, juce::Path());
    EXPECT_EQ (stack.getCompositedImage(), before);
    EXPECT_FALSE (stack.getLayers().front().image.isValid());
}

TEST (ShadowStack, SeveralLayersCompositeIntoOneImage)
{
    // Two layers, each with radius 2; the second is moved 20 pixels to the right and drawn at half
    // alpha.
    cmn::ShadowStack stack ({ { juce::Colours::black, 2, { 0, 0 }, 0, false },
                              { juce::Colours::black.withAlpha (0.5f), 2, { 20, 0 }, 0, false } });
    drawWith (stack, box (10, 10, 10, 10));
    // Each layer is 10 + 2 * 2 = 14 pixels square, and the second starts 20 to the right, so the
    // union is 34 by 14.
    EXPECT_EQ (stack.getCompositedImage().getBounds(), juce::Rectangle<int> (0, 0, 34, 14));
    EXPECT_EQ (stack.getCompositedImage().getPixelAt (7, 7).getAlpha(), 255);
    // (27, 7) lies only under the second layer, so 0.5 of 255 rounds to 128.
    EXPECT_EQ (stack.getCompositedImage().getPixelAt (27, 7).getAlpha(), 128);
}

TEST (StackShadow, CachesOneStackPerIdAndRendersAgainWhenPathsAlternate)
{
    const int id = cmn::fnv1aId ("stack_shadow_test");
    juce::Image canvas (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (canvas);

    // No stack exists for this id before its first draw.
    EXPECT_EQ (cmn::StackShadow::getInstance()->findStack (id), nullptr);
    const auto colour = juce::Colours::black.withAlpha ((juce::uint8) 112);
    // The first drawShadow call makes the stack for the id and renders it once.
    cmn::StackShadow::drawShadow (id, g, box (20, 20, 40, 30), colour, 8, { 0, 1 });
    auto* stack = cmn::StackShadow::getInstance()->findStack (id);
    ASSERT_NE (stack, nullptr);
    EXPECT_EQ (stack->getRenderCount(), 1);
    EXPECT_EQ (canvas.getPixelAt (40, 35).getAlpha(), 112);

    // Only the position changed, so the cached silhouette is reused.
    cmn::StackShadow::drawShadow (id, g, box (30, 30, 40, 30), colour, 8, { 0, 1 });
    EXPECT_EQ (stack->getRenderCount(), 1) << "a moved surface reuses its shadow";

    // Each of the four draws differs in shape from the one before, so the count goes from 1 to 5;
    // the changed offset alone would not render.
    for (int i = 0; i < 4; ++i)
        cmn::StackShadow::drawShadow (id, g, i % 2 == 0 ? box (0, 0, 10, 10) : box (0, 0, 20, 10), colour, 8, {});
    EXPECT_EQ (stack->getRenderCount(), 5) << "two paths alternating on one id render every time";

    const auto& layer = stack->getLayers().front();
    // drawShadow leaves spread at 0 and stores the radius it was given.
    EXPECT_EQ (layer.parameters.spread, 0);
    EXPECT_EQ (layer.parameters.radius, 8);
}

namespace
{
/** An opaque canvas of random pixels: a shadow pixel blended twice, or not at all, shows. */
juce::Image noiseCanvas (int size)
{
    // The image is not cleared, because every pixel is written below.
    juce::Image canvas (juce::Image::ARGB, size, size, false);
    const juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::writeOnly);
    // A fixed seed makes each call return the same canvas, so canvases made apart can be compared
    // pixel by pixel.
    juce::Random random (7);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))
                ->set (juce::PixelARGB (255, (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                        (juce::uint8) random.nextInt (256)));
    return canvas;
}

int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    // Both images are read byte by byte, width times pixel stride per line, so every channel is
    // compared; b is read with a's size.
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth() * first.pixelStride; ++x)
            largest = std::max (largest, std::abs ((int) first.getLinePointer (y)[x] - (int) second.getLinePointer (y)[x]));
    return largest;
}

/** Paints a floating surface as the look does: the shadow of shape, then shape filled. The shadow
    is left out under the fill when the fill is opaque, as the callers ask for it. */
juce::Image paintSurface (cmn::ShadowStack& stack, const juce::Path& shape, juce::Colour fill,
                          const juce::Image& background, float scale, bool leaveOutCovered)
{
    // Drawing into a copy keeps the shared background unchanged for the next case.
    auto canvas = background.createCopy();
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (scale));
    // Only an opaque fill hides what lies under it, so a translucent fill always gets the whole
    // shadow.
    stack.render (g, shape, leaveOutCovered && fill.isOpaque());
    g.setColour (fill);
    g.fillPath (shape);
    return canvas;
}
} // namespace

TEST (ShadowStack, ACachedDrawUnderAFillLooksLikeAFreshRender)
{
    enum class Shape { rectangle, roundedRectangle, ellipse };
    // The second position has fractional coordinates, so sub-pixel placement is covered too.
    const juce::Point<float> positions[] { { 20.0f, 24.0f }, { 20.5f, 23.25f } };
    // One opaque and one translucent fill, which exercise both branches of leaving out the covered
    // part.
    const juce::Colour fills[] { juce::Colour (0xff3060a0), juce::Colour (0x8030a060) };
    const juce::Point<int> offsets[] { { 0, 0 }, { 3, -2 } };
    const float scales[] { 1.0f, 1.5f, 2.0f };
    const int radii[] { 1, 4, 11 };
    const auto shadowColour = juce::Colours::black.withAlpha ((juce::uint8) 153);
    // One background per scale, 110 logical units square in physical pixels, reused by every case
    // at that scale.
    std::map<float, juce::Image> backgrounds;
    for (const float scale : scales)
        backgrounds[scale] = noiseCanvas (juce::roundToInt (110.0f * scale));

    for (const auto shape : { Shape::rectangle, Shape::roundedRectangle, Shape::ellipse })
        for (const auto position : positions)
            for (const auto fill : fills)
                for (const auto offset : offsets)
                    for (const int spread : { 0, 4 })
                        for (const int radius : radii)
                            for (const float scale : scales)
                            {
                                SCOPED_TRACE ("shape " + juce::String ((int) shape) + " at " + position.toString()
                                              + ", fill " + fill.toDisplayString (true) + ", offset "
                                              + offset.toString() + ", spread " + juce::String (spread) + ", radius "
                                              + juce::String (radius) + ", scale " + juce::String (scale));
                                const auto shapeAt = [shape] (juce::Point<float> p)
                                {
                                    juce::Path path;
                                    if (shape == Shape::rectangle)
                                        path.addRectangle (p.x, p.y, 45.0f, 31.0f);
                                    else if (shape == Shape::roundedRectangle)
                                        path.addRoundedRectangle (p.x, p.y, 45.0f, 31.0f, 6.0f);
                                    else
                                        path.addEllipse (p.x, p.y, 45.0f, 31.0f);
                                    return path;
                                };

                                // Rendered elsewhere in another colour and offset first, then moved
                                // back, recomposited, and drawn again from the cache.
                                auto cached = makeStack (juce::Colours::red, radius, { -5, 4 });
                                cached.setSpread (spread);
                                const auto& background = backgrounds[scale];
                                paintSurface (cached, shapeAt (position + juce::Point<float> (8.0f, 4.0f)), fill,
                                              background, scale, true);
                                cached.setColour (shadowColour);
                                cached.setOffset (offset.x, offset.y);
                                // This draw recomposites after the colour and offset changes, so
                                // the next draw comes purely from the cache.
                                paintSurface (cached, shapeAt (position), fill, background, scale, true);
                                const auto fromCache = paintSurface (cached, shapeAt (position), fill, background,
                                                                     scale, true);
                                if (shape == Shape::rectangle)
                                    ASSERT_EQ (cached.getRenderCount(), 1) << "only moved and recoloured";

                                // The fresh stack gets the final settings directly and draws the
                                // whole shadow, so it checks both the cache and the left-out
                                // region.
                                auto fresh = makeStack (shadowColour, radius, offset);
                                fresh.setSpread (spread);
                                const auto rendered = paintSurface (fresh, shapeAt (position), fill, background,
                                                                    scale, false);
                                // A difference of at most 1 in any byte allows for rounding
                                // between the two paths through the code.
                                ASSERT_LE (largestChannelDifference (fromCache, rendered), 1);
                            }
}

TEST (ShadowStack, ACoveredDrawLeavesOutOnlyWhatThePathCoversFully)
{
    juce::Path shape;
    shape.addRectangle (30.0f, 40.0f, 40.0f, 30.0f);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // The canvas is 110 logical units square in physical pixels at each scale.
        const int size = juce::roundToInt (110.0f * scale);
        const auto untouched = noiseCanvas (size);
        std::array<juce::Image, 2> canvases;
        // Both passes draw onto the same seeded noise, so the only difference between them is the
        // covered flag.
        for (const bool covered : { false, true })
        {
            auto stack = makeStack (juce::Colours::black.withAlpha ((juce::uint8) 153), 6);
            auto& canvas = canvases[covered ? 1 : 0];
            canvas = noiseCanvas (size);
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (scale));
            stack.render (g, shape, covered);
        }
        // at maps a logical point to the physical pixel it falls on.
        const auto at = [scale] (int x, int y)
        { return juce::Point<int> (juce::roundToInt ((float) x * scale), juce::roundToInt ((float) y * scale)); };

        // Inside, a pixel in from the edges: the fill will cover it, so nothing is drawn there.
        // (The rasteriser covers the last column of a whole-pixel rectangle to 254 only.)
        for (const auto p : { at (31, 41), at (50, 55), at (67, 67) })
            EXPECT_EQ (canvases[1].getPixelAt (p.x, p.y), untouched.getPixelAt (p.x, p.y)) << p.toString();
        // The edge itself and everything outside are drawn as before.
        for (const auto p : { at (30, 40), at (69, 69), at (50, 35), at (26, 55), at (50, 74) })
        {
            // On the edge and outside it, the covered draw matches the full draw exactly.
            EXPECT_EQ (canvases[1].getPixelAt (p.x, p.y), canvases[0].getPixelAt (p.x, p.y)) << p.toString();
            // This check shows that the shadow was really drawn at these pixels, so the match
            // above means something.
            EXPECT_NE (canvases[0].getPixelAt (p.x, p.y), untouched.getPixelAt (p.x, p.y)) << p.toString();
        }
    }
}
