/*
 * Checks the 21 factory presets embedded in the product resources. Each resource must decode to a
 * preset blob with the product's plugin name and must be stored as zlib in one stored block, and
 * the app adapter must list all 21 with distinct names. A freshly built processor's preset manager
 * must key them 0 to 20, with Default first and current and the rest sorted. Every preset must
 * then render finite, audible audio from a synthetic pluck and load a graph whose render cost is
 * at most a tenth of the chain's limit. Each test builds its own processor.
 */
#include <gtest/gtest.h>

#include "framework/core/IAppAdapter.h"
#include "framework/resources/ProductResources.h"
#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/presets/PresetManager.h"
#include "plugin_base/presets/PresetBlob.h"
#include "product/GrindstoneProcessor.h"

#include <cmath>

TEST (FactoryPresets, EmbeddedAsStoredZlibAroundAPresetBlob)
{
    for (int id = 1; id <= 21; ++id)
    {
        const int full = cmn::productResourceSize (id);
        ASSERT_GT (full, 0) << id;
        // One stored deflate block in zlib adds exactly 11 bytes: a 2-byte zlib header, a 5-byte
        // block header and a 4-byte Adler-32 checksum.
        EXPECT_EQ (cmn::productResourceStoredSize (id), full + 11) << id; // one stored block
        juce::MemoryBlock block;
        ASSERT_TRUE (cmn::loadProductResource (id, block)) << id;
        EXPECT_EQ ((int) block.getSize(), full);
        // The decoded data must start with the blob's 4-byte tag before it is parsed.
        EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4), "KVPB") << id;
        const auto xml = kvb::parsePresetBlob (block);
        ASSERT_NE (xml, nullptr) << id;
        // Factory blobs carry no preset_file attribute.
        EXPECT_FALSE (xml->hasAttribute ("preset_file")) << id;
        EXPECT_EQ (xml->getStringAttribute ("plugin"), "Korvane-Grindstone");
    }

    std::vector<kvb::Preset> list;
    ASSERT_TRUE (cmn::IAppAdapter::getInstance()->getFactoryPresets (list));
    ASSERT_EQ (list.size(), 21u);
    EXPECT_EQ (list[0].name, "Default");
    EXPECT_TRUE (list[0].category.isEmpty());
    juce::StringArray names;
    for (auto& p : list)
    {
        EXPECT_TRUE (p.isValid()) << p.name;
        // Every listed preset's state must be XML that the effects chain recognises as chain
        // state.
        EXPECT_TRUE (gsc::EffectsChain::isChainStateXml (p.state.get())) << p.name;
        EXPECT_EQ (p.vendor, "Korvane");
        names.addIfNotAlreadyThere (p.name);
    }
    // addIfNotAlreadyThere skips repeats, so a count of 21 shows that no two presets share a name.
    EXPECT_EQ (names.size(), 21); // distinct names
}

TEST (FactoryPresets, ConstructionListsThemWithDefaultCurrent)
{
    GrindstoneProcessor processor;
    auto* m = processor.getPresetManager();
    ASSERT_NE (m, nullptr);
    ASSERT_EQ (m->getNumPresets(), 21);

    int expectedKey = 0;
    juce::String previous;
    for (auto& [key, p] : m->getPresets())
    {
        // Keys must run 0, 1, 2 … with no gaps, in the same order as the manager's map.
        EXPECT_EQ (key, expectedKey++);
        EXPECT_EQ (p.vendor, "Korvane");
        if (key == 0)
        {
            EXPECT_EQ (p.name, "Default");
            continue;
        }
        EXPECT_EQ (p.category, "Factory");
        // previous starts empty, so the first factory preset passes; after that each name must
        // sort strictly after the one before it, which also rules out repeats.
        EXPECT_LT (previous.compare (p.name), 0) << p.name; // ascending
        previous = p.name;
    }

    ASSERT_NE (m->getCurrentPreset(), nullptr);
    EXPECT_EQ (m->getCurrentPreset()->name, "Default");
    // Both calls must return the same object, not merely equal ones.
    EXPECT_EQ (m->getDefaultPreset(), m->getCurrentPreset());
    EXPECT_FALSE (m->isDirty());
    // Selecting Default at construction must leave no undo step behind.
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    // The host sees one program without a name whatever the presets.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "");
}

TEST (FactoryPresets, EveryPresetLoadsAndRendersFiniteAudio)
{
    // Denormals are flushed while the presets render, as they would be on an audio thread.
    const juce::ScopedNoDenormals noDenormals;
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    GrindstoneProcessor processor;
    processor.prepareToPlay (rate, block);
    auto* m = processor.getPresetManager();
    ASSERT_EQ (m->getNumPresets(), 21);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int position = 0; position < m->getNumPresets(); ++position)
    {
        const auto name = m->getPresetAt (position)->name;
        m->loadPresetAt (position);
        EXPECT_EQ (m->getCurrentPresetPosition(), position) << name;
        // Runs the work the chain deferred after the load, so the loaded graph is in place before
        // the first block is processed.
        processor.getEffectsChain()->runDeferredWork();

        // A plucked low E with its harmonics, hit hard, then left to ring.
        double peak = 0.0, energy = 0.0;
        bool finite = true;
        int sampleIndex = 0;
        // 48 blocks of 256 samples at 48 kHz give 12288 samples, about 0.256 s of input per
        // preset.
        for (int b = 0; b < 48; ++b)
        {
            for (int i = 0; i < block; ++i, ++sampleIndex)
            {
                const double t = sampleIndex / rate;
                // The envelope starts at 0.8 and decays as e^-3t, to about 0.37 by the last block.
                const double env = 0.8 * std::exp (-3.0 * t);
                double x = 0.0;
                for (int h = 1; h <= 6; ++h)
                    x += std::sin (2.0 * juce::MathConstants<double>::pi * 82.41 * h * t) / h;
                // Both channels get the same sample; the buffer is overwritten before every block,
                // so output from the previous block never feeds back.
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, (float) (env * x * 0.5));
            }
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const float y = buffer.getSample (c, i);
                    finite = finite && std::isfinite (y);
                    peak = std::max (peak, (double) std::abs (y));
                    energy += (double) y * y;
                }
        }
        EXPECT_TRUE (finite) << name;
        // A peak of 100 or more counts as a runaway level.
        EXPECT_LT (peak, 100.0) << name;
        // The RMS over 48 × 256 × 2 = 24576 output samples must exceed 1e-3, or the preset counts
        // as silent.
        EXPECT_GT (std::sqrt (energy / (48.0 * block * 2)), 1.0e-3) << name << ": silent";
    }
}

TEST (FactoryPresets, EveryGraphLoadsFarWithinTheGraphLimits)
{
    // Collects every logged line so the test can search the load messages after the loop.
    struct Lines : juce::Logger
    {
        void logMessage (const juce::String& message) override { text << message << "\n"; }
        juce::String text;
    } log;

    GrindstoneProcessor processor;
    auto* chain = processor.getEffectsChain();
    auto* m = processor.getPresetManager();
    int highest = 0;
    // The logger is a local object, so it is installed only for the loads and removed before the
    // test ends and it is destroyed.
    juce::Logger::setCurrentLogger (&log);
    for (int position = 0; position < m->getNumPresets(); ++position)
    {
        m->loadPresetAt (position);
        chain->runDeferredWork();
        const auto cost = chain->getRenderCost();
        highest = std::max (highest, cost);
        // Each preset's cost must stay at or below one tenth of the chain's maximum render cost.
        EXPECT_LE (cost, gsc::EffectsChain::maxRenderCost / 10) << m->getPresetAt (position)->name;
    }
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_FALSE (log.text.contains ("not loaded")) << log.text;
    // Prints the highest cost seen, against the limit, for reference.
    std::printf ("highest render cost of a factory preset: %d of %d\n", highest, gsc::EffectsChain::maxRenderCost);
}
