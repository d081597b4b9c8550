/*
 * Tests the CPU meter with its load reading replaced by a fixture value. Each sampleLoad stores
 * the load as a percent in a recent history that wraps and reports every sample number.
 * sampleLongHistory copies the newest recent value into the long history, which the value text
 * shows. The popup draws the recent history as a filled graph; it attaches callbacks to the meter,
 * and destroying it detaches them.
 */
#include "framework/look/LookFixture.h"
#include "framework/controls/CPUMeter.h"
#include "support/CommonProcessor.h"

namespace
{
struct CPUMeterTest : LookFixture
{
    CommonProcessor processor;
    juce::Component owner;
    cmn::CPUMeter meter { owner, processor };
    double load = 0.0;

    void SetUp() override
    {
        LookFixture::SetUp();
        // Replaces the load reading with the fixture's `load`, a fraction where 1.0 is full load.
        meter.loadSource = [this] { return load; };
    }
};
} // namespace

TEST_F (CPUMeterTest, LoadIsClampedToZeroToHundredPercent)
{
    struct Row
    {
        double load;
        float stored;
        const char* text;
    };
    // Loads are fractions stored as percent and clamped to 0 to 100, so 1.7 becomes 100 and -0.3
    // becomes 0. The text drops the fraction: 42.49 shows as 42% and 0.5 as 0%.
    const Row rows[] = { { 1.7, 100.0f, "100%" }, { -0.3, 0.0f, "0%" }, { 0.07, 7.0f, "7%" }, { 0.4249, 42.49f, "42%" }, { 0.005, 0.5f, "0%" } };
    for (const auto& row : rows)
    {
        load = row.load;
        meter.sampleLoad();
        // The text follows the long history, so each row samples that history too.
        meter.sampleLongHistory();
        const auto& recent = meter.getRecentHistory();
        EXPECT_NEAR (recent.read (recent.count - 1), row.stored, 1e-3f) << row.load;
        EXPECT_NEAR (meter.getLongHistory().read (meter.getLongHistory().count - 1), row.stored, 1e-3f);
        EXPECT_EQ (meter.getValueText(), row.text);
    }
}

TEST_F (CPUMeterTest, TextIsEmptyBeforeTheFirstSecondAndTooltipNamesIt)
{
    // Before the long history has a sample, the text is empty.
    EXPECT_TRUE (meter.getValueText().isEmpty());
    EXPECT_EQ (meter.getTooltip(), "CPU usage");
    // The long history copies the newest recent sample, 0 before any.
    meter.sampleLongHistory();
    EXPECT_EQ (meter.getValueText(), "0%");
}

TEST_F (CPUMeterTest, HistoriesWrapAndReportEachSampleNumber)
{
    std::vector<std::int64_t> seen;
    meter.onRecentSample = [&] (std::int64_t n) { seen.push_back (n); };
    for (int i = 0; i < 300; ++i)
    {
        // The load cycles through 0 to 99%, so sample n stores n mod 100: sample 299 holds 99 and
        // sample 250 holds 50.
        load = (i % 100) / 100.0;
        meter.sampleLoad();
    }
    ASSERT_EQ (seen.size(), 300u);
    // Sample numbers start at 0 and rise by one per sampleLoad.
    EXPECT_EQ (seen.front(), 0);
    EXPECT_EQ (seen.back(), 299);
    const auto& h = meter.getRecentHistory();
    EXPECT_EQ (h.count, 300);
    EXPECT_FLOAT_EQ (h.read (299), 99.0f);
    EXPECT_FLOAT_EQ (h.read (250), 50.0f);
    EXPECT_EQ (h.read (10), 0.0f) << "overwritten samples read as 0";
    EXPECT_EQ (h.read (300), 0.0f) << "not yet written";
    EXPECT_EQ (h.read (-1), 0.0f);
}

TEST_F (CPUMeterTest, RecentGraphDrawsZerosOnTheLeftBeforeItFills)
{
    load = 1.0;
    for (int i = 0; i < 51; ++i) // 50 full samples precede the newest one
        meter.sampleLoad();
    auto popup = meter.createPopup();
    ASSERT_EQ (popup->getWidth(), 212);
    ASSERT_EQ (popup->getHeight(), 150);
    auto& graph = dynamic_cast<cmn::CPUMeter::CPUMeterPopup&> (*popup).getRecentGraph();
    // The graph sits at y 26 with size 212 × 50, and its plot area is inset by 6 px, giving 200 ×
    // 38 from (6, 6).
    EXPECT_EQ (graph.getBounds(), juce::Rectangle<int> (0, 26, 212, 50));
    EXPECT_EQ (graph.getPlotArea(), juce::Rectangle<float> (6, 6, 200, 38));

    const auto image = paint (graph);
    const auto track = key (cmn::ColourKeys::levelMeterTrack);
    // The expected fill is the active colour at the graph's fill alpha laid over the track; `near`
    // allows a small summed channel difference for blending.
    const auto filled = track.overlaidWith (key (cmn::ColourKeys::levelMeterActive).withAlpha ((juce::uint8) 76));
    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) <= 6;
    };
    // 200 points over 200 pixels: the samples before the first one read 0, so the left three
    // quarters lie on the bottom line; the right quarter reaches the top with the area filled.
    for (int y : { 10, 25, 40 })
    {
        // The 51 full-load points end at the plot's right edge, x 206, so they start near x 155; x
        // 50 lies inside the zero part and x 180 inside the full part.
        EXPECT_TRUE (near (image.getPixelAt (50, y), track)) << y;
        EXPECT_TRUE (near (image.getPixelAt (180, y), filled)) << y;
    }
    popup.reset();
}

TEST_F (CPUMeterTest, ClosingThePopupDetachesItsCallbacks)
{
    auto popup = meter.createPopup();
    // Opening the popup attaches its sample callback; destroying it must clear both callbacks.
    ASSERT_TRUE (meter.onRecentSample != nullptr);
    popup.reset();
    EXPECT_TRUE (meter.onRecentSample == nullptr);
    EXPECT_TRUE (meter.onLongSample == nullptr);
    meter.sampleLoad(); // nothing left to call
    meter.sampleLongHistory();
}
