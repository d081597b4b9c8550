/*
 * Tests the integer delay line against its documented behaviour. Output is the input shifted by
 * the whole delay, with zeros first. setDelay clamps to 0..1024, stores NaN as 0, and keeps the
 * fraction only in the stored value. Splitting a run into blocks changes nothing, reset drops
 * history, and a bypassed context copies input to output. Reads by explicit delay follow the read
 * position, and setDelay may run on another thread during processing.
 */
#include "plugin_base/dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Line = kvb::DelayLine<float, kvb::DelayLineInterpolationTypes::None>;

// Values 1..n, never zero, so any zero in the output can only be the line's initial fill.
std::vector<float> ramp (int n)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) (i + 1);
    return v;
}

// Processes `length` samples from `start` of a single channel in place, so successive calls can
// walk one vector as consecutive blocks.
void runBlock (Line& line, std::vector<float>& data, int start, int length)
{
    float* channels[] = { data.data() + start };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) length);
    line.process (juce::dsp::ProcessContextReplacing<float> (block));
}

// The delay is set before prepare, and the shift test expects prepare to keep it.
void prepareLine (Line& line, float delay, int channels = 1)
{
    line.setDelay (delay);
    line.prepare ({ 48000.0, 512, (juce::uint32) channels });
}
} // namespace

TEST (DelayLine, OutputIsInputShiftedByWholeDelay)
{
    // 1024 is the largest delay the clamp allows. With 1500 input samples, the first 1024 outputs
    // are zero and the remaining 476 are input values 1 to 476.
    for (float delay : { 0.0f, 1.0f, 5.0f, 1024.0f })
    {
        SCOPED_TRACE (delay);
        Line line;
    prepareLine (line, delay);
        const auto input = ramp (1500);
        auto data = input;
        runBlock (line, data, 0, (int) data.size());

        const int d = (int) delay;
        for (int i = 0; i < (int) data.size(); ++i)
            ASSERT_EQ (data[(size_t) i], i < d ? 0.0f : input[(size_t) (i - d)]) << "sample " << i;
    }
}

TEST (DelayLine, SetDelayClampsAndTruncates)
{
    struct Case
    {
        float requested, stored;
        int whole;
    };
    // 2000 clamps to 1024; -3 and NaN both store 0; 3.7 is stored as given while its whole part is
    // 3.
    for (auto c : { Case { 2000.0f, 1024.0f, 1024 }, Case { -3.0f, 0.0f, 0 }, Case { 3.7f, 3.7f, 3 },
                    Case { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0 } })
    {
        Line line;
        line.setDelay (c.requested);
        EXPECT_FLOAT_EQ (line.getDelay(), c.stored) << c.requested;
        EXPECT_EQ (line.getDelayInt(), c.whole) << c.requested;
    }
}

TEST (DelayLine, SplitBlocksMatchOneBlock)
{
    const auto input = ramp (900);
    auto whole = input;
    auto split = input;

    Line a;
    prepareLine (a, 100.0f);
    runBlock (a, whole, 0, 900);

    Line b;
    prepareLine (b, 100.0f);
    // Blocks of 256, 300 and 344 add up to 900. The 100-sample delay reaches across each block
    // edge, so history must carry from one call to the next.
    runBlock (b, split, 0, 256);
    runBlock (b, split, 256, 300);
    runBlock (b, split, 556, 344);

    EXPECT_EQ (whole, split);
}

TEST (DelayLine, ResetClearsHistoryAndBypassCopies)
{
    Line line;
    prepareLine (line, 3.0f);
    auto data = ramp (10);
    runBlock (line, data, 0, 10);
    line.reset();

    std::vector<float> zeros (3, 0.0f);
    // Without the reset, a 3-sample delay would now output the stored 8, 9 and 10 from the ramp;
    // all zeros are expected instead.
    runBlock (line, zeros, 0, 3);
    EXPECT_EQ (zeros, std::vector<float> (3, 0.0f));

    auto in = ramp (4);
    std::vector<float> out (4, -1.0f);
    const float* inPtr[] = { in.data() };
    float* outPtr[] = { out.data() };
    juce::dsp::AudioBlock<const float> inBlock (inPtr, 1, 4);
    juce::dsp::AudioBlock<float> outBlock (outPtr, 1, 4);
    juce::dsp::ProcessContextNonReplacing<float> context (inBlock, outBlock);
    // A bypassed non-replacing context must copy the input straight to the output, with no delay
    // applied.
    context.isBypassed = true;
    line.process (context);
    EXPECT_EQ (out, in);
}

TEST (DelayLine, PopWithDelayAndAdvanceFollowTheReadPosition)
{
    Line line;
    prepareLine (line, 0.0f, 2);
    // Pushes 1 to 4 on channel 1 with a delay of 0, advancing the read position after each of the
    // first three pushes.
    for (int i = 1; i <= 4; ++i)
    {
        line.pushSample (1, (float) i);
        if (i < 4)
            line.advanceReadPosition (1);
    }
    // The read position now sits on the sample just written (4).
    EXPECT_EQ (line.popSample (1, 0.0f, false), 4.0f);
    // Two samples back from 4 is 2, and this call also changes the stored delay, as the next line
    // checks.
    EXPECT_EQ (line.popSample (1, 2.0f, false), 2.0f);
    EXPECT_EQ (line.getDelay(), 2.0f);
    // A negative delay reads 4 here, the same value a delay of 0 gives.
    EXPECT_EQ (line.popSample (1, -5.0f, true), 4.0f);
}

// The delay is set from the message thread while the audio thread runs the
// line; a sanitizer build checks that this is not a data race.
TEST (DelayLine, DelayMayChangeWhileProcessing)
{
    Line line;
    prepareLine (line, 10.0f);
    std::atomic<bool> stop { false };
    // Cycles the delay through 0..1023 until the audio loop ends.
    std::thread writer ([&] {
        for (int i = 0; ! stop.load(); ++i)
            line.setDelay ((float) (i % 1024));
    });

    std::vector<float> data (256, 1.0f);
    for (int block = 0; block < 200; ++block)
        runBlock (line, data, 0, 256);
    stop = true;
    writer.join();

    // The input is all ones and the history starts at zero, so every output must be 0 or 1
    // whatever delay is in effect at each moment.
    for (auto v : data)
        EXPECT_TRUE (v == 0.0f || v == 1.0f);
}
