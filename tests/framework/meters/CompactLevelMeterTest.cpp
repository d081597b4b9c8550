/*
 * Exercises cmn::CompactLevelMeter, which reads channel levels from a LevelMeasurer on each
 * updateLevels call and lays out one bar per channel. The helper feeds the measurer constant
 * blocks at chosen dB levels. The first test follows the bar count, the bar bounds and the level
 * and clip values across updates. The second paints a bar at two scales and checks its clip mark,
 * its background and its gradient colours.
 */
#include <gtest/gtest.h>

#include "framework/meters/CompactLevelMeter.h"
#include "support/LayerSnapshot.h"

namespace
{
void measure (LevelMeasurer& m, std::initializer_list<float> channelDb)
{
    // 64 samples per channel at a constant gain, so the peak and the RMS of each channel both
    // equal that gain.
    juce::AudioBuffer<float> b ((int) channelDb.size(), 64);
    int ch = 0;
    for (auto db : channelDb)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch++), juce::Decibels::decibelsToGain (db), 64);
    m.measureBlock (b, 64);
}
} // namespace

TEST (CompactLevelMeter, BarsFollowTheChannelsAndShareTheWidth)
{
    LevelMeasurer::Ptr measurer (new LevelMeasurer());
    cmn::CompactLevelMeter meter (measurer.get(), { 0, 0, 47, 275 }, { 0.0536341, 0.213656, 0.0235589, 0.605727 });
    meter.setBounds (71, 64, 32, 184);
    meter.updateLevels();
    EXPECT_EQ (meter.getNumBars(), 0) << "no channels until a block was measured";

    measure (*measurer, { 0.0f });
    meter.updateLevels();
    ASSERT_EQ (meter.getNumBars(), 1);
    EXPECT_EQ (meter.getBar (0)->getBounds(), juce::Rectangle<int> (2, 1, 28, 182));
    // exp(-0.3) equals exp((0 - 6) * 0.05), the position of 0 dB on a scale where +6 dB is at 1.
    EXPECT_NEAR (meter.getBar (0)->level, std::exp (-0.3f), 1e-5f) << "0 dB on the fader law";

    measure (*measurer, { 6.0f, -200.0f });
    meter.updateLevels();
    ASSERT_EQ (meter.getNumBars(), 2);
    // With two channels, the 28 px bar area splits into two 12 px bars with a 4 px gap: x 2..14
    // and x 18..30.
    EXPECT_EQ (meter.getBar (0)->getBounds(), juce::Rectangle<int> (2, 1, 12, 182));
    EXPECT_EQ (meter.getBar (1)->getBounds(), juce::Rectangle<int> (18, 1, 12, 182));
    // +6 dB gives exp(0) = 1, the top of the scale. The -200 dB channel still gets its own bar.
    EXPECT_FLOAT_EQ (meter.getBar (0)->level, 1.0f);
    EXPECT_FLOAT_EQ (meter.getBar (0)->clip, 1.0f) << "+6 dB lights the clip mark";
    meter.updateLevels();
    // No new block was measured, so the level decays: 1.0 * 0.97.
    EXPECT_NEAR (meter.getBar (0)->level, 0.97f, 1e-6f) << "then falls by 3 % per tick";

    meter.setSize (8, 2);
    // Once the meter is smaller than its insets, the bar keeps its inset origin but gets a zero
    // size.
    EXPECT_EQ (meter.getBar (0)->getBounds(), juce::Rectangle<int> (2, 1, 0, 0)) << "too small: empty bars";
}

TEST (CompactLevelMeter, BarPixelsUpToTheLevelWithTheClipMarkOnTop)
{
    LevelMeasurer::Ptr measurer (new LevelMeasurer());
    cmn::CompactLevelMeter meter (measurer.get(), { 0, 0, 47, 275 }, {});
    meter.setBounds (0, 0, 32, 184);
    measure (*measurer, { 6.0f });
    meter.updateLevels();
    auto* bar = meter.getBar (0);
    ASSERT_NE (bar, nullptr);
    // The level is set directly so the lit height is known: half the bar is lit, and the clip
    // stays on from the +6 dB block.
    bar->level = 0.5f;

    for (float scale : { 1.0f, 2.0f })
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (32 * scale), juce::roundToInt (184 * scale), true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            meter.paintEntireComponent (g, false);
        }
        // saveSnapshot writes the whole meter for inspection, while the checks below paint the bar
        // on its own.
        saveSnapshot (image, "compact_meter_x" + juce::String ((int) scale) + ".png");
        juce::Image barImage (juce::Image::ARGB, bar->getWidth(), bar->getHeight(), true);
        {
            juce::Graphics g (barImage);
            bar->paintEntireComponent (g, false);
        }
        const int w = bar->getWidth(), h = bar->getHeight();
        // Two rows below the top lies the red clip mark. A quarter of the way down is above the
        // 0.5 level and shows the background. Near the bottom the gradient is lit and has more
        // green than blue.
        EXPECT_EQ (barImage.getPixelAt (w / 2, 2), juce::Colour (0xffff0000)) << "clip mark";
        EXPECT_EQ (barImage.getPixelAt (w / 2, h / 4), juce::Colour (cmn::CompactLevelMeter::barBackgroundColour)) << "above the level";
        const auto lit = barImage.getPixelAt (w / 2, h - 3);
        EXPECT_GT (lit.getGreen(), 60) << "the gradient's green at the bottom";
        EXPECT_GT (lit.getGreen(), lit.getBlue());
    }
}
