// A host closes the plug-in while every core is busy. Its worker threads (the analysers, the
// channel renderers) must leave when asked: a thread that outlives its stop time-out is killed,
// and a killed thread can take the whole host down with it.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
juce::File vst3Bundle()
{
    // <bundle>.vst3/Contents/x86_64-linux/<name>.so
    return juce::File (KG_VST3_MODULE_FILE).getParentDirectory().getParentDirectory().getParentDirectory();
}

/** Two spinning threads per core for as long as it lives. */
class BusyCores
{
public:
    BusyCores()
    {
        const auto count = 2 * std::max (1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads.emplace_back ([this] {
                volatile double x = 1.0;
                while (! stop.load (std::memory_order_relaxed))
                    x = std::sqrt (x + 1.0);
            });
    }

    ~BusyCores()
    {
        stop = true;
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};
} // namespace

TEST (Vst3Unload, ClosesCleanlyWhileEveryCoreIsBusy)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::KnownPluginList list;
    list.scanAndAddFile (vst3Bundle().getFullPathName(), true, types, format);
    ASSERT_EQ (types.size(), 1);

    BusyCores busy;
    constexpr int block = 256;
    // Half the rounds release before deleting, as most hosts do; the others delete a playing
    // instance outright.
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types.getFirst(), 48000.0, block, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->setPlayConfigDetails (2, 2, 48000.0, block);
        instance->prepareToPlay (48000.0, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int n = 0; n < 100; ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, 0.3f * std::sin (0.05f * (float) (n * block + i)));
            instance->processBlock (buffer, midi);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

        if (round % 2 == 0)
            instance->releaseResources();
        instance.reset();
    }
}
