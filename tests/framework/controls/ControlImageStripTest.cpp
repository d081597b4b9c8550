/*
 * Checks how a control image strip splits a registered PNG into frames, places its control on a
 * panel and draws one frame. SyntheticStrip paints a strip of solid-coloured frames, writes a
 * frame size into the PNG and registers it under a spare id. A ControlImageStrip built with that
 * id then reads it back, and drawInto paints one frame into a transparent image so single pixels
 * can be compared with colourOf. Each holder is declared before the strips that read its id.
 */
#include <gtest/gtest.h>
#include "framework/controls/ControlImageStrip.h"
#include "framework/resources/PngChunks.h"

#include <limits>

namespace
{
/** A strip registered under a spare id for as long as the holder lives: frames of distinct
    colours, `count` of them side by side or stacked. */
struct SyntheticStrip
{
    // Hue steps by one eighth per frame, so frames 0 to 7 each get a distinct opaque colour; frame
    // 8 would repeat frame 0.
    static juce::Colour colourOf (int frame) { return juce::Colour::fromHSV ((float) frame / 8.0f, 1.0f, 1.0f, 1.0f); }

    SyntheticStrip (int id, int fw, int fh, int count, bool vertical, int namedW, int namedH)
    {
        // Three frames of 10 x 8 make a 30 x 8 image across or a 10 x 24 image stacked; the image
        // starts fully transparent.
        juce::Image image (juce::Image::ARGB, vertical ? fw : fw * count, vertical ? fh * count : fh, true);
        for (int i = 0; i < count; ++i)
            image.clear (vertical ? juce::Rectangle<int> (0, i * fh, fw, fh) : juce::Rectangle<int> (i * fw, 0, fw, fh),
                         colourOf (i));
        // The frame size written into the PNG is given apart from the painted cells, so a test can
        // name 0 x 0 while still painting three frames.
        const auto png = pngchunks::pngWithFrameSize (image, namedW, namedH);
        holder = std::make_unique<cmn::ResourceImage> (id, png.data(), (int) png.size());
    }

    std::unique_ptr<cmn::ResourceImage> holder;
};

// origin shifts the context, so dest is drawn as if the control sat at that offset inside the
// larger image.
juce::Image drawInto (const cmn::ControlImageStrip& strip, int frame, int w, int h, juce::Rectangle<float> dest,
                      juce::Point<int> origin = {})
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setOrigin (origin);
    strip.drawFrame (g, frame, dest);
    return image;
}
} // namespace

TEST (ControlImageStrip, CountsAndPlacesFramesOfVerticalAndHorizontalStrips)
{
    const cmn::ControlImageStrip knob (22, 0.395508, 0.179688, 0.08398, 0.3359, 0, 0, 132, 132);
    ASSERT_TRUE (knob.hasImage());
    EXPECT_EQ (knob.getNumFrames(), 128);
    // Frames stack downwards, so frame 127 starts at 127 * 132 = 16764; frame 128 and frame -1 lie
    // outside the 128 frames and give empty areas.
    EXPECT_EQ (knob.getFrameArea (127), juce::Rectangle<int> (0, 16764, 132, 132));
    EXPECT_TRUE (knob.getFrameArea (128).isEmpty());
    EXPECT_TRUE (knob.getFrameArea (-1).isEmpty());

    // Width unequal to the frame width reads across, even with a single row.
    const SyntheticStrip row (91001, 10, 8, 3, false, 10, 8);
    const cmn::ControlImageStrip horizontal (91001, 0, 0, 1, 1, 0, 0, 10, 8);
    EXPECT_EQ (horizontal.getNumFrames(), 3);
    // Frame 2 of a row of 10-wide frames starts at 2 * 10 = 20.
    EXPECT_EQ (horizontal.getFrameArea (2), juce::Rectangle<int> (20, 0, 10, 8));
}

TEST (ControlImageStrip, WithoutImageOrFrameSizeHasNoFramesAndDrawsNothing)
{
    const SyntheticStrip zeroSized (91002, 10, 8, 3, true, 0, 0);
    const cmn::ControlImageStrip zero (91002, 0, 0, 1, 1, 0, 0, 10, 8);
    EXPECT_TRUE (zero.hasImage());
    // The image loads, but with a frame size of 0 x 0 no frame can be counted.
    EXPECT_EQ (zero.getNumFrames(), 0);

    // Id -1 names no resource, so no image is loaded.
    const cmn::ControlImageStrip none (-1, 0, 0, 1, 1, 0, 0, 10, 8);
    EXPECT_FALSE (none.hasImage());
    EXPECT_EQ (none.getNumFrames(), 0);

    for (const auto* s : { &zero, &none })
    {
        // Neither strip may touch the transparent target.
        const auto image = drawInto (*s, 0, 20, 20, { 0, 0, 20, 20 });
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    }
}

TEST (ControlImageStrip, DrawsTheFrameCentredAndTheNominalRectangleOverflows)
{
    const SyntheticStrip stacked (91003, 10, 8, 3, true, 10, 8);
    const cmn::ControlImageStrip plain (91003, 0, 0, 1, 1, 0, 0, 10, 8);

    // 10 x 8 fitted into 40 x 20: 25 x 20 centred, columns 7.5 .. 32.5.
    const auto wide = drawInto (plain, 1, 40, 20, { 0, 0, 40, 20 });
    EXPECT_EQ (wide.getPixelAt (20, 10), SyntheticStrip::colourOf (1));
    EXPECT_EQ (wide.getPixelAt (6, 10).getAlpha(), 0);
    // Column 6 lies left of 7.5 and column 33 right of 32.5, both outside the fitted frame.
    EXPECT_EQ (wide.getPixelAt (33, 10).getAlpha(), 0);
    // The fitted height fills all 20 rows, so the top row already shows the frame.
    EXPECT_EQ (wide.getPixelAt (20, 0), SyntheticStrip::colourOf (1));

    // Out-of-range frames draw nothing.
    for (int frame : { -1, 3, 1000 })
        EXPECT_EQ (drawInto (plain, frame, 40, 20, { 0, 0, 40, 20 }).getPixelAt (20, 10).getAlpha(), 0) << frame;

    // A nominal rectangle larger than the frame with a negative origin spills over by its margin,
    // as the LEDs do: (-2, -2, 14, 12) on 10 x 8 drawn at 2x into a 20 x 16 control placed at
    // (8, 8) covers (4, 4) .. (32, 28).
    const cmn::ControlImageStrip glow (91003, 0, 0, 1, 1, -2, -2, 14, 12);
    // The 20 x 16 destination is twice the 10 x 8 frame, so the nominal 14 x 12 becomes 28 x 24
    // and its margin of -2 becomes -4; with the origin at 8 the drawing spans 4 to 32 across and 4
    // to 28 down.
    const auto spilled = drawInto (glow, 0, 40, 34, { 0, 0, 20, 16 }, { 8, 8 });
    EXPECT_EQ (spilled.getPixelAt (5, 5), SyntheticStrip::colourOf (0));
    EXPECT_EQ (spilled.getPixelAt (31, 27), SyntheticStrip::colourOf (0));
    // (3, 3) and (33, 29) lie just outside that area.
    EXPECT_EQ (spilled.getPixelAt (3, 3).getAlpha(), 0);
    EXPECT_EQ (spilled.getPixelAt (33, 29).getAlpha(), 0);
}

TEST (ControlImageStrip, BoundsAreTheSmallestIntegerRectangleHoldingTheRelativeOne)
{
    struct Row
    {
        double x, y, w, h;
        int panelW, panelH;
        juce::Rectangle<int> expected;
    };
    // Scaled sizes beyond the int range end at the int limits, as the last two rows expect.
    constexpr auto big = std::numeric_limits<int>::max();
    constexpr auto small = std::numeric_limits<int>::min();
    const Row rows[] = {
        { 0.395508, 0.179688, 0.08398, 0.3359, 1024, 256, { 405, 46, 86, 86 } },
        { 0.395508, 0.179688, 0.08398, 0.3359, 983, 246, { 388, 44, 84, 83 } },
        { 0.5, 0.5, 0.0, 0.0, 100, 100, { 50, 50, 0, 0 } },
        { 0.0, 0.0, 1e12, 1e12, 100, 100, { 0, 0, big, big } },
        { -1e12, -1e12, 2e12, 2e12, 100, 100, { small, small, big, big } },
    };
    // Each relative rectangle is scaled by the panel size, its left and top rounded down and its
    // right and bottom up: for 1024 wide, x = 0.395508 * 1024 = 405.0002 gives 405, and the right
    // edge 405.0002 + 85.9955 = 490.9957 gives 491, a width of 86.
    for (const auto& r : rows)
    {
        // Id -1 loads no image; the bounds depend only on the relative rectangle and the panel
        // size.
        const cmn::ControlImageStrip s (-1, r.x, r.y, r.w, r.h, 0, 0, 1, 1);
        EXPECT_EQ (s.getBoundsIn (r.panelW, r.panelH), r.expected) << r.x << " " << r.panelW;
    }
}
