/*
 * Tests how levels reach the measurer's clients. Each block deposits per-channel dB levels into
 * every registered client, and a client keeps its highest level until it takes it. The measurer
 * keeps at most six channels and can reset all levels to -100 dB.
 */
#include <gtest/gtest.h>

#include "framework/LevelMeasurer.h"

#include <cmath>

namespace
{
juce::AudioBuffer<float> constantBlock (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    // Channel ch gets value × (ch + 1) / channels. With two channels and 0.5, channel 0 holds 0.25
    // and channel 1 holds 0.5, the levels checked below.
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value * (float) (ch + 1) / (float) channels, samples);
    return b;
}
} // namespace

TEST (LevelMeasurer, PeaksAccumulateUntilTaken)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    LevelMeasurer::Client client;
    m->addClient (&client);

    m->measureBlock (constantBlock (2, 32, 0.5f), 32);
    m->measureBlock (constantBlock (2, 32, 0.1f), 32);
    EXPECT_EQ (client.getNumChannels(), 2);
    EXPECT_NEAR (client.levelDb[1], 20.0f * std::log10 (0.5f), 1e-4f);
    EXPECT_NEAR (client.levelDb[0], 20.0f * std::log10 (0.25f), 1e-4f);
    EXPECT_NEAR (client.takeMaxLevelDb(), 20.0f * std::log10 (0.5f), 1e-4f) << "the louder first block wins";
    // Taking the maximum clears it, so a second take without a new block gives -100.
    EXPECT_FLOAT_EQ (client.takeMaxLevelDb(), -100.0f);

    m->removeClient (&client);
}

TEST (LevelMeasurer, SilenceFloorChannelLimitAndReset)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    LevelMeasurer::Client client;

    m->measureBlock (constantBlock (2, 16, 0.5f), 16);
    EXPECT_FLOAT_EQ (client.levelDb[0], -100.0f) << "an unregistered client receives nothing";

    m->addClient (&client);
    juce::AudioBuffer<float> silent (2, 16);
    silent.clear();
    m->measureBlock (silent, 16);
    EXPECT_FLOAT_EQ (client.levelDb[0], -96.0f) << "silence deposits the floor, not 'nothing'";

    // Eight channels go in but only six are kept, so the client never reports more than six.
    m->measureBlock (constantBlock (8, 16, 1.0f), 16);
    EXPECT_EQ (client.getNumChannels(), 6);

    m->reset();
    for (float level : client.levelDb)
        EXPECT_FLOAT_EQ (level, -100.0f);
    EXPECT_FLOAT_EQ (m->getLastLevelDb(), -100.0f);
    m->removeClient (&client);
}
