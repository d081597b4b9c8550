/*
 * Tests cmn::LevelFader and its parts. The volume slider's text, snapping and double-click reset
 * are checked on the position scale exp((dB - 6) * 0.05). Bar movement is driven by a
 * LevelMeasurer through updateLevels. A bar is painted through a software RenderManager frame.
 * HorzLevelFader's split between label and meter is checked last. Helpers build constant-level
 * blocks and compare colours with a tolerance per channel.
 */
#include <gtest/gtest.h>

#include "framework/meters/LevelFader.h"
#include "framework/resources/Fonts.h"
#include "framework/meters/RenderManager.h"
#include "framework/resources/Themes.h"

#include <cmath>

using cmn::LevelFader;

namespace
{
juce::AudioBuffer<float> blockAtDb (int channels, float db)
{
    juce::AudioBuffer<float> b (channels, 64);
    // Every channel gets the same gain, so every bar sees the same level.
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), juce::Decibels::decibelsToGain (db), 64);
    return b;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    // Alpha is ignored; red, green and blue must each lie within the tolerance.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST (LevelFader, SliderTextsAndSnapping)
{
    LevelFader::VolumeSlider slider;
    EXPECT_NEAR (slider.getValue(), std::exp (-0.3), 1e-9) << "starts at 0 dB";

    struct Case
    {
        float db;
        const char* prefix;
        const char* text;
    };
    // The cases show 0.05 dB printing as 0 dB but 0.1 as +0.1, one decimal with a sign, -inf at
    // the bottom, and each text after its prefix.
    for (auto c : { Case { 0.0f, "", "0 dB" }, Case { 0.05f, "", "0 dB" }, Case { 0.1f, "", "+0.1 dB" }, Case { -100.0f, "", "-inf" },
                    Case { -12.3f, "Inp: ", "Inp: -12.3 dB" }, Case { 2.0f, "Out: ", "Out: +2.0 dB" }, Case { -150.0f, "Inp: ", "Inp: -inf" } })
    {
        slider.textPrefix = c.prefix;
        // This inverts the scale: 6 dB maps to 1 and 0 dB to about 0.741. Anything at -100 dB or
        // below is sent as position 0.
        const double position = c.db > -100.0f ? std::exp ((c.db - 6.0) * 0.05) : 0.0;
        EXPECT_EQ (slider.getTextFromValue (position), juce::String (c.text)) << c.db;
    }

    struct Snap
    {
        float db, snapped;
    };
    // Snapping rounds to 0.1 dB, except in a window around 0 dB that takes in 0.12 and -0.14 but
    // not 0.16. So the first two snap to 0, while 0.16 goes to 0.2.
    for (auto s : { Snap { 0.12f, 0.0f }, Snap { -0.14f, 0.0f }, Snap { 0.16f, 0.2f }, Snap { -12.34f, -12.3f }, Snap { 5.97f, 6.0f } })
        EXPECT_NEAR (LevelFader::dbOfPosition ((float) slider.snapValue (LevelFader::positionOfDb (s.db), juce::Slider::notDragging)), s.snapped, 1e-3f) << s.db;
    // Position 0, shown as -inf, stays put instead of snapping onto a dB value.
    EXPECT_EQ (slider.snapValue (0.0, juce::Slider::notDragging), 0.0);

    slider.setValue (0.2);
    // The second-to-last argument is a click count of 2, the event mouseDoubleClick is given here.
    juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &slider, &slider, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false);
    slider.mouseDoubleClick (doubleClick);
    EXPECT_NEAR (slider.getValue(), std::exp (-0.3), 1e-9) << "double-click goes back to 0 dB";
}

TEST (LevelFader, BarsRiseAtOnceFallThreePercentPerTickAndHoldTheClipMark)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    // RMS is set first, to show that attaching the fader switches the measurer to peak.
    m->setMode (LevelMeasurer::rms);
    LevelFader fader (nullptr);
    fader.setSize (300, 40);
    fader.setLevelMeasurer (m.get());
    EXPECT_EQ (m->getMode(), LevelMeasurer::peak) << "a fader shows peaks";
    EXPECT_TRUE (fader.isUpdating());

    m->measureBlock (blockAtDb (1, 6.0f), 64);
    fader.updateLevels();
    ASSERT_EQ (fader.getNumBars(), 1);
    auto* bar = fader.getBar (0);
    // +6 dB sits at position exp(0) = 1.
    EXPECT_NEAR (bar->level.load(), 1.0f, 1e-4f) << "+6 dB is the end of the scale";
    EXPECT_EQ (bar->clip.load(), 1.0f);
    // 34 px is the height the bars get. One bar takes it divided by 1.5, about 22.7 px, checked to
    // within 1 px.
    EXPECT_NEAR ((float) bar->getHeight(), 34.0f / 1.5f, 1.0f) << "one bar: thickness = height / 1.5";

    int ticksToZero = 0, clipTicks = 1;
    // Counts ticks until the level reaches 0. The cap of 1000 ends the loop if the level never
    // falls. clipTicks starts at 1 for the update that set the clip.
    while (bar->level.load() > 0.0f && ticksToZero < 1000)
    {
        fader.updateLevels();
        ++ticksToZero;
        if (bar->clip.load() > 0.5f)
            ++clipTicks;
    }
    // Each tick multiplies the level by 0.97. 0.97^152 is about 0.0098, the first value under
    // 0.01, and the next tick, the 153rd, sets the level to 0.
    EXPECT_EQ (ticksToZero, 153) << "0.97 per tick down to 0.01, then 0";
    EXPECT_EQ (clipTicks, 23) << "the clip mark shows for about 0.9 s";

    // A steady level holds still from tick to tick (falling by the release and rising back
    // again would flicker the bar, and ask for a frame every tick).
    for (int tick = 0; tick < 4; ++tick)
    {
        m->measureBlock (blockAtDb (1, -12.0f), 64);
        fader.updateLevels();
        // positionOfDb(-12) = exp(-0.9), about 0.4066, and the bar must stay there on every tick.
        EXPECT_NEAR (bar->level.load(), LevelFader::positionOfDb (-12.0f), 1e-4f) << "tick " << tick;
    }

    // +5.5 dB lies at position 0.9753: no clip; +5.7 dB lights it.
    m->measureBlock (blockAtDb (2, 5.5f), 64);
    fader.updateLevels();
    EXPECT_EQ (fader.getNumBars(), 2);
    // Two channels now give two bars. Position 0.9753 leaves the clip off, while +5.7 dB at
    // exp(-0.015) ≈ 0.985 lights it, so the threshold lies between the two.
    EXPECT_LT (fader.getBar (0)->clip.load(), 0.5f);
    m->measureBlock (blockAtDb (2, 5.7f), 64);
    fader.updateLevels();
    EXPECT_EQ (fader.getBar (1)->clip.load(), 1.0f);

    fader.setLevelMeasurer (nullptr);
    // Detaching the measurer removes the bars and stops the updates.
    EXPECT_EQ (fader.getNumBars(), 0);
    EXPECT_FALSE (fader.isUpdating());
}

TEST (LevelFader, BarDrawsTheGradientUpToItsLevelAndTheClipMark)
{
    // A software manager draws into an image, so the bar's pixels can be read back.
    cmn::RenderManager manager ({}, false);
    LevelMeasurer::Ptr m (new LevelMeasurer());
    LevelFader fader (&manager);
    fader.setBounds (0, 0, 600, 40);
    fader.setLevelMeasurer (m.get());
    m->measureBlock (blockAtDb (1, -20.0f), 64);
    fader.updateLevels();
    auto* bar = fader.getBar (0);
    // These are set after updateLevels, so the measured -20 dB does not decide what is drawn.
    bar->level = 0.5f;
    bar->clip = 1.0f;

    manager.attachTo (fader);
    juce::Image image (juce::Image::ARGB, 600, 40, true);
    manager.recordLayout();
    // Two frames are rendered because a renderer is set up on one frame and drawn from the next.
    manager.renderFrame (image, 1.0f);
    manager.renderFrame (image, 1.0f);

    const auto b = bar->getBounds();
    const int mid = b.getCentreY(), bottom = b.getBottom() - 1;
    // The bar fills from the left. At level 0.5 it is lit up to about the middle and black beyond
    // that. The clip mark is a red strip in the columns from right - 4 to right - 1.
    EXPECT_TRUE (near (image.getPixelAt (b.getX(), bottom), juce::Colour (66, 106, 2), 20)) << "green at the left edge";
    EXPECT_GT (image.getPixelAt (b.getX() + b.getWidth() / 2 - 3, mid).getGreen(), 100) << "gradient up to half";
    EXPECT_EQ (image.getPixelAt (b.getX() + b.getWidth() / 2 + 2, mid), juce::Colour (0xff000000)) << "background beyond the level";
    EXPECT_TRUE (near (image.getPixelAt (b.getRight() - 1, mid), juce::Colour (0xffff0000), 3)) << "clip mark";
    EXPECT_TRUE (near (image.getPixelAt (b.getRight() - 4, mid), juce::Colour (0xffff0000), 3));
    EXPECT_EQ (image.getPixelAt (b.getRight() - 5, mid), juce::Colour (0xff000000)) << "4 px wide";

    // The snapshot is written only when KG_SNAPSHOT_DIR is set.
    if (const auto* dir = std::getenv ("KG_SNAPSHOT_DIR"))
        juce::PNGImageFormat().writeImageToStream (image, *juce::File (dir).getChildFile ("fader_bar.png").createOutputStream());
    manager.detach();
}

TEST (HorzLevelFader, LabelKeepsTheLeftEndAndTheMeterTakesTheRest)
{
    const auto fonts = cmn::Fonts::getSharedInstance();
    cmn::HorzLevelFader fader (nullptr, "Output", juce::Colours::white);
    // The label width is the tabular font's width of the text, rounded up, times 1.25, then
    // rounded to an int.
    const int expected = juce::roundToInt (std::ceil (fonts->getTabularFont().getStringWidthFloat ("Output")) * 1.25f);
    EXPECT_EQ (fader.getLabelWidth(), expected);
    fader.setSize (300, 30);
    fader.setColour (cmn::ColourKeys::toolbarBackground, juce::Colour (0xff202020));
    fader.setColour (cmn::ColourKeys::toolbarText, juce::Colours::white);
    EXPECT_EQ (fader.getMeterArea(), juce::Rectangle<int> (expected, 0, 300 - expected, 30));
    EXPECT_EQ (fader.getSlider().getBounds(), fader.getMeterArea());

    fader.setSize (20, 30);
    // When the label is wider than the fader, the meter area starts at the right edge with zero
    // width.
    EXPECT_EQ (fader.getMeterArea(), juce::Rectangle<int> (20, 0, 0, 30)) << "a narrow fader is all label";

    fader.setSize (300, 30);
    juce::Image image (juce::Image::ARGB, 300, 30, true);
    {
        juce::Graphics g (image);
        fader.paint (g);
    }
    // The pixel at the far right, away from the label, shows the toolbar background set above.
    EXPECT_EQ (image.getPixelAt (250, 2), juce::Colour (0xff202020));
    int lit = 0;
    // Counts bright pixels in the label strip; white text on the dark background should light more
    // than 20 of them.
    for (int x = 0; x < expected; ++x)
        for (int y = 0; y < 30; ++y)
            lit += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (lit, 20) << "the label is drawn in the left end";
}
