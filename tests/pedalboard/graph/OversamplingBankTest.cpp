/*
 * Checks a bank that builds one oversampler for each pairing of mode and factor, from parameters
 * held in a processor's tree. BankHost supplies that tree and sets choices by plain index. Each
 * test makes a bank over the tree, calls prepare to build the oversamplers, then calls select to
 * switch to the one the parameters name. The tests cover the empty state before prepare, how mode
 * and factor combine into an index, change reporting from select, the offline render settings, and
 * whether each oversampler's reported latency matches the delay measured with a smooth pulse.
 */
#include <gtest/gtest.h>
#include "pedalboard/graph/OversamplingBank.h"
#include "plugin_base/state/DummyProcessor.h"

namespace
{
// A bare processor that owns a tree holding only the oversampling parameters.
class BankHost : public kvb::DummyProcessor
{
public:
    // The tree is given no undo manager, so parameter changes here record no history.
    BankHost() : tree (*this, nullptr, "Parameters", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        gsc::OversamplingBank::ParameterList list;
        // Five factor codes and two mode codes give the bank ten oversamplers; the "os" prefix
        // forms IDs such as "os_factor" and "os_render_mode".
        gsc::OversamplingBank::addParameters (list, { 0, 1, 2, 3, 4 }, { 0, 1 }, true, "os");
        // The list holds unique_ptrs, so they are moved out into the layout, not copied.
        return { std::make_move_iterator (list.begin()), std::make_move_iterator (list.end()) };
    }

    void set (const juce::String& id, float plainIndex)
    {
        // setValueNotifyingHost takes a normalised 0..1 value, so the plain choice index is
        // converted first.
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainIndex));
    }

    juce::AudioProcessorValueTreeState tree;
};

// Passes a raised-cosine pulse (centre at sample 116) through one oversampler and returns
// the position of the output's peak. A smooth pulse is used instead of a unit impulse:
// the minimum-phase filters delay low frequencies by their reported latency, while a
// unit impulse's sharp peak comes out one sample later.
int measuredPulsePeak (juce::dsp::Oversampling<float>& os, int blockSize)
{
    juce::ScopedNoDenormals noDenormals;
    os.reset();
    juce::AudioBuffer<float> buf (2, blockSize);
    float best = 0.0f;
    int bestPos = -1;
    // Eight blocks of 256 give 2048 samples, far more than the pulse at 100..132 plus the largest
    // expected latency, so the delayed peak is always captured.
    for (int b = 0; b < 8; ++b)
    {
        buf.clear();
        for (int n = 0; n < blockSize; ++n)
        {
            // t counts from sample 100 across block boundaries; the cosine over 0..32 peaks at t =
            // 16, which is sample 116.
            const int t = b * blockSize + n - 100;
            if (t >= 0 && t <= 32)
                for (int c = 0; c < 2; ++c)
                    buf.setSample (c, n, 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) t / 32.0f));
        }
        juce::dsp::AudioBlock<float> block (buf);
        // Up then down in place, so buf holds the full round trip including the filters' delay.
        os.processSamplesUp (block);
        os.processSamplesDown (block);
        for (int n = 0; n < blockSize; ++n)
            if (std::abs (buf.getSample (0, n)) > best)
            {
                best = std::abs (buf.getSample (0, n));
                bestPos = b * blockSize + n;
            }
    }
    return bestPos;
}
} // namespace

TEST (OversamplingBank, BuildsNothingUntilPrepared)
{
    BankHost host;
    gsc::OversamplingBank bank (host.tree, "os");
    EXPECT_EQ (bank.getNumOversamplers(), 0);
    EXPECT_EQ (bank.getCurrent(), nullptr);
    EXPECT_EQ (bank.getCurrentMono(), nullptr);
    EXPECT_EQ (bank.getCurrentFactor(), 1);
    EXPECT_EQ (bank.getCurrentLatency(), 0);
    // The choice count comes from the parameter even though nothing is built yet.
    EXPECT_EQ (bank.getNumFactorChoices(), 5);
}

TEST (OversamplingBank, IndexCombinesModeAndFactor)
{
    BankHost host;
    gsc::OversamplingBank bank (host.tree, "os");
    bank.prepare (48000.0, 256);
    // Five factors times two modes.
    ASSERT_EQ (bank.getNumOversamplers(), 10);

    struct Case { int mode, factor, index, ratio; };
    // Index is mode * 5 + factor and the ratio is 2 to the power of factor: mode 1 with factor 2
    // gives 5 + 2 = 7 and 4x.
    const Case cases[] = { { 0, 0, 0, 1 }, { 0, 1, 1, 2 }, { 0, 4, 4, 16 }, { 1, 0, 5, 1 }, { 1, 2, 7, 4 }, { 1, 4, 9, 16 } };
    for (const auto& c : cases)
    {
        host.set ("os_mode", (float) c.mode);
        host.set ("os_factor", (float) c.factor);
        bank.select();
        EXPECT_EQ (bank.getCurrentIndex(), c.index) << c.mode << "/" << c.factor;
        EXPECT_EQ (bank.getLastIndex(), c.index);
        EXPECT_EQ (bank.getCurrentFactor(), c.ratio);
        // The one-channel twin that mono input modes use matches it.
        ASSERT_NE (bank.getCurrentMono(), nullptr);
        EXPECT_EQ ((int) bank.getCurrentMono()->getOversamplingFactor(), c.ratio);
        EXPECT_EQ (gsc::OversamplingBank::latencyOf (*bank.getCurrentMono()), bank.getCurrentLatency());
    }
}

TEST (OversamplingBank, SelectReportsOnlyChanges)
{
    BankHost host;
    gsc::OversamplingBank bank (host.tree, "os");
    bank.prepare (48000.0, 64);
    // The parameters still name the oversampler prepare already chose, so select reports no
    // change.
    EXPECT_FALSE (bank.select());
    host.set ("os_factor", 2.0f);
    EXPECT_TRUE (bank.select());
    EXPECT_FALSE (bank.select());
}

TEST (OversamplingBank, OfflineRenderingUsesRenderSettingsOnlyWhenNotSame)
{
    struct Case { bool offline, same; int expected; };
    // live: 2x Min. Phase (1); render: 8x Linear Phase (8)
    const Case cases[] = { { false, true, 1 }, { false, false, 1 }, { true, true, 1 }, { true, false, 8 } };
    for (const auto& c : cases)
    {
        BankHost host;
        // Live settings are factor 1 with mode 0, index 1; render settings are factor 3 with mode
        // 1, index 5 + 3 = 8.
        host.set ("os_factor", 1.0f);
        host.set ("os_render_factor", 3.0f);
        host.set ("os_render_mode", 1.0f);
        host.set ("os_render_same", c.same ? 1.0f : 0.0f);
        gsc::OversamplingBank bank (host.tree, "os");
        host.setNonRealtime (c.offline);
        bank.prepare (44100.0, 128);
        // Right after a prepare the live settings rule, even offline.
        EXPECT_EQ (bank.getCurrentIndex(), 1);
        // select returns true only when the index moves, which here happens only offline with
        // separate render settings.
        EXPECT_EQ (bank.select(), c.expected != 1);
        EXPECT_EQ (bank.getCurrentIndex(), c.expected) << c.offline << c.same;
    }
}

TEST (OversamplingBank, ReportedLatencyMatchesMeasuredDelayForAllTen)
{
    BankHost host;
    gsc::OversamplingBank bank (host.tree, "os");
    bank.prepare (48000.0, 256);
    const int expectedLatency[] = { 0, 4, 6, 6, 6, 0, 49, 61, 65, 67 };
    for (int i = 0; i < bank.getNumOversamplers(); ++i)
    {
        auto* os = bank.getOversampler (i);
        const auto latency = gsc::OversamplingBank::latencyOf (*os);
        EXPECT_EQ (latency, expectedLatency[i]) << "index " << i;
        // Subtracting the pulse centre at 116 leaves the measured delay in samples.
        EXPECT_EQ (measuredPulsePeak (*os, 256) - 116, latency) << "index " << i;
    }
}
