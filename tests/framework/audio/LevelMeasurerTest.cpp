/*
 * Exercises LevelMeasurer through its clients: measureBlock writes per-channel dB into each
 * registered Client, and a client's slots keep the larger value until it is taken. -100 marks "no
 * data", while measured silence gives the -96 floor. The cases cover accumulation, the six-channel
 * limit, the rms and peak-mean-and-spread modes, and buffers flagged as cleared. They also cover
 * duplicate and missing registrations, the reference a ScopedClient holds, mode changes racing an
 * audio thread, and skipping blocks when no client reads them.
 */
#include <gtest/gtest.h>

#include "framework/audio/LevelMeasurer.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Channel ch holds value * (ch + 1) / channels, so the last channel carries value itself; two
// channels at 0.5 give 0.25 and 0.5.
juce::AudioBuffer<float> constantBlock (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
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

    // The second block (0.05 and 0.1) is quieter, so both slots keep the first block's 0.25 and
    // 0.5.
    m->measureBlock (constantBlock (2, 32, 0.5f), 32);
    m->measureBlock (constantBlock (2, 32, 0.1f), 32);
    EXPECT_EQ (client.getNumChannels(), 2);
    EXPECT_NEAR (client.levelDb[1], 20.0f * std::log10 (0.5f), 1e-4f);
    EXPECT_NEAR (client.levelDb[0], 20.0f * std::log10 (0.25f), 1e-4f);
    EXPECT_NEAR (client.takeMaxLevelDb(), 20.0f * std::log10 (0.5f), 1e-4f) << "the louder first block wins";
    // Taking resets, so a second take with no block in between reports -100.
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

    // Eight channels reach the client as six.
    m->measureBlock (constantBlock (8, 16, 1.0f), 16);
    EXPECT_EQ (client.getNumChannels(), 6);

    m->reset();
    // After reset, every slot reads -100 again.
    for (float level : client.levelDb)
        EXPECT_FLOAT_EQ (level, -100.0f);
    EXPECT_FLOAT_EQ (m->getLastLevelDb(), -100.0f);
    m->removeClient (&client);
}

TEST (LevelMeasurer, RmsAndMeanSpreadModes)
{
    struct Case
    {
        const char* what;
        int mode;
        std::vector<std::vector<float>> channels; // one period, repeated to 64 samples
        int expectedChannels;
        float slot0, slot1; // dB, -96 the floor
    };
    const float half = 20.0f * std::log10 (0.5f);
    const std::vector<Case> cases {
        { "rms of a square wave is its amplitude", LevelMeasurer::rms, { { 0.5f, -0.5f } }, 1, half, -100.0f },
        { "rms of an alternating 1, 0 is 1/sqrt 2", LevelMeasurer::rms, { { 1.0f, 0.0f } }, 1, 20.0f * std::log10 (std::sqrt (0.5f)), -100.0f },
        { "rms of silence is the floor", LevelMeasurer::rms, { { 0.0f }, { 0.25f } }, 2, -96.0f, 20.0f * std::log10 (0.25f) },
        { "mean and spread of peaks 1 and 0.5", LevelMeasurer::peakMeanAndSpread, { { 1.0f }, { -0.5f } }, 2, 20.0f * std::log10 (0.75f), half },
        { "equal peaks have no spread", LevelMeasurer::peakMeanAndSpread, { { 0.5f }, { 0.5f }, { 0.5f } }, 2, half, -96.0f },
        { "all eight channels count in mode 2", LevelMeasurer::peakMeanAndSpread, { { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f }, { 0.8f } }, 2, 20.0f * std::log10 (0.1f), 20.0f * std::log10 (0.8f) },
        { "a single silent channel: the smallest starts at 1", LevelMeasurer::peakMeanAndSpread, { { 0.0f } }, 2, -96.0f, -96.0f },
    };

    for (const auto& c : cases)
    {
        LevelMeasurer::Ptr m (new LevelMeasurer());
        m->setMode (c.mode);
        LevelMeasurer::Client client;
        m->addClient (&client);
        juce::AudioBuffer<float> b ((int) c.channels.size(), 64);
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < 64; ++i)
                b.setSample (ch, i, c.channels[(size_t) ch][(size_t) i % c.channels[(size_t) ch].size()]);
        m->measureBlock (b, 64);
        EXPECT_EQ (client.getNumChannels(), c.expectedChannels) << c.what;
        EXPECT_NEAR (client.levelDb[0], c.slot0, 1e-3f) << c.what;
        EXPECT_NEAR (client.levelDb[1], c.slot1, 1e-3f) << c.what;
        m->removeClient (&client);
    }
}

TEST (LevelMeasurer, ClearedBuffersDuplicateClientsAndEmptyTakes)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    LevelMeasurer::Client client;
    EXPECT_FLOAT_EQ (client.takeMaxLevelDb(), -100.0f) << "no channels yet";

    m->addClient (&client);
    // Registering twice is kept as two registrations, so one removeClient below still leaves the
    // client receiving.
    m->addClient (&client);
    auto loud = constantBlock (1, 16, 0.5f);
    // clear() sets the buffer's cleared flag, so every mode measures silence and the floor, not
    // the values written before.
    loud.clear();
    for (int mode : { 0, 1, 2 })
    {
        m->setMode (mode);
        client.reset();
        m->measureBlock (loud, 16);
        EXPECT_FLOAT_EQ (client.levelDb[0], -96.0f) << "a buffer flagged as cleared measures 0, mode " << mode;
    }

    m->setMode (LevelMeasurer::peak);
    m->removeClient (&client);
    m->measureBlock (constantBlock (1, 16, 0.5f), 16);
    EXPECT_NEAR (client.takeMaxLevelDb(), 20.0f * std::log10 (0.5f), 1e-4f) << "one registration is left";
    // Removes the second registration; from here blocks no longer reach the client.
    m->removeClient (&client);
    m->removeClient (&client); // not registered: ignored
    m->measureBlock (constantBlock (1, 16, 0.5f), 16);
    EXPECT_FLOAT_EQ (client.takeMaxLevelDb(), -100.0f);
}

TEST (LevelMeasurer, ScopedClientRegistersAndKeepsItsMeasurerAlive)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    auto scoped = std::make_unique<LevelMeasurer::ScopedClient> (m.get());
    EXPECT_EQ (scoped->getMeasurer(), m.get());
    // The ScopedClient holds its own reference to the measurer.
    EXPECT_EQ (m->getReferenceCount(), 2);
    m->measureBlock (constantBlock (2, 16, 1.0f), 16);
    EXPECT_NEAR (scoped->takeMaxLevelDb(), 0.0f, 1e-4f);

    scoped.reset();
    EXPECT_EQ (m->getReferenceCount(), 1);
    m->measureBlock (constantBlock (2, 16, 1.0f), 16); // would write into freed memory if still registered
}

TEST (LevelMeasurer, ModeChangesWhileTheAudioThreadMeasures)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    LevelMeasurer::Client client;
    m->addClient (&client);
    std::atomic<bool> stop { false };
    std::thread audio ([&]
                       {
                           const auto b = constantBlock (2, 64, 0.5f);
                           while (! stop)
                               m->measureBlock (b, 64);
                       });
    // Mode changes and resets race the audio thread's measureBlock. Each take must be either -100
    // (nothing since the last take or reset) or a real level of the 0.5 block. The floor sits
    // above -97.
    for (int i = 0; i < 2000; ++i)
    {
        m->setMode (i % 3);
        const float level = client.takeMaxLevelDb();
        EXPECT_TRUE (level == -100.0f || (level > -97.0f && level < 0.0f)) << level;
        if (i % 100 == 0)
            m->reset();
    }
    stop = true;
    audio.join();
    m->removeClient (&client);
}

TEST (LevelMeasurer, WithoutAClientABlockIsSkippedUnlessAsked)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    m->measureBlock (constantBlock (2, 16, 0.5f), 16);
    // With no client and the flag off, measureBlock skips the block, so getLastLevelDb keeps -100.
    EXPECT_FLOAT_EQ (m->getLastLevelDb(), -100.0f) << "nobody reads it: not measured";

    m->setMeasuresWithoutClients (true);
    m->measureBlock (constantBlock (2, 16, 0.5f), 16);
    // The louder channel of 0.25 and 0.5 sets the last level, -6.02 dB.
    EXPECT_NEAR (m->getLastLevelDb(), 20.0f * std::log10 (0.5f), 1e-4f);
    m->setMeasuresWithoutClients (false);

    LevelMeasurer::Client client;
    m->addClient (&client);
    EXPECT_EQ (m->getNumClients(), 1);
    m->measureBlock (constantBlock (1, 16, 0.25f), 16);
    EXPECT_NEAR (m->getLastLevelDb(), 20.0f * std::log10 (0.25f), 1e-4f) << "a client: measured again";
    m->removeClient (&client);
    EXPECT_EQ (m->getNumClients(), 0);
    m->measureBlock (constantBlock (1, 16, 1.0f), 16);
    // The 1.0 block is skipped, so the level stays at the 0.25 block's -12.04 dB.
    EXPECT_NEAR (m->getLastLevelDb(), 20.0f * std::log10 (0.25f), 1e-4f) << "the last client gone: skipped";
}
