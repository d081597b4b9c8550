/*
 * Times two preset-browser operations over 1,000 generated user presets. The search bench fills an
 * index directly and times a three-word query. The menu bench writes real preset files under a
 * temporary presets root, rescans them through the product's manager, and times menu rebuilds.
 */
#include <benchmark/benchmark.h>

#include "framework/core/PresetsRootFolder.h"
#include "pedalboard/presets/PresetSearchIndex.h"
#include "pedalboard/presets/PresetsComp.h"
#include "product/GrindstoneProcessor.h"

#include <memory>

// Targets over 1,000 user presets: a menu rebuild under 5 ms (it runs after every preset load,
// on the message thread) and a three-word query under 1 ms (it runs on every keystroke).
namespace
{
constexpr int userPresetCount = 1000;

juce::String presetName (int i)
{
    static const char* const words[] = { "Crunch", "Lead", "Fuzz", "Warm", "Heavy", "Bright", "Dark", "Stack", "Drive", "Tone" };
    // Two words from the table plus the index, so every name is distinct: 123 gives "Warm Fuzz
    // 123".
    return juce::String (words[i % 10]) + " " + words[(i / 10) % 10] + " " + juce::String (i);
}

juce::String categoryName (int i)
{
    // Spreads the presets over 23 categories.
    return "Category " + juce::String (i % 23);
}

void BM_PresetQueryThreeWords (benchmark::State& state)
{
    gsc::PresetSearchIndex index;
    index.reset (userPresetCount + 21);
    for (int i = 0; i < userPresetCount; ++i)
        index.addDocument (i, presetName (i).toStdString(), "User", categoryName (i).toStdString());
    // Called once after every document is added, so the timed loop covers only queries.
    index.sizeArenaForQueries();

    for (auto _ : state)
        benchmark::DoNotOptimize (index.query ("heavy led crunch").size());
}
BENCHMARK (BM_PresetQueryThreeWords)->Unit (benchmark::kMicrosecond);

void BM_PresetMenuRebuild (benchmark::State& state)
{
    const auto root = juce::File::createTempFile ("kg_bench_presets");
    cmn::overridePresetsRootFolder (root);
    {
        // The inner scope destroys the processor before the temporary root is deleted.
        auto processor = std::make_unique<GrindstoneProcessor>();
        auto& manager = dynamic_cast<gsc::PresetManager&> (*processor->getPresetManager());
        const auto folder = manager.getUserPresetFolder();
        const auto stateXml = manager.getCurrentStateXml();
        for (int i = 0; i < userPresetCount; ++i)
        {
            kvb::Preset p (presetName (i), manager.getUserVendorName(), stateXml.get(), categoryName (i));
            p.saveToFile (manager.getPresetFilePath (p));
        }
        manager.rescanPresets (folder);
        // A short rescan would time a smaller menu, so the run is marked failed.
        if (manager.getNumPresets() < userPresetCount)
            state.SkipWithError ("user presets were not written");

        // Built once outside the loop; only the rebuild is timed.
        gsc::PresetsComp bar (manager);
        for (auto _ : state)
            bar.rebuildMenu();
    }
    root.deleteRecursively();
}
BENCHMARK (BM_PresetMenuRebuild)->Unit (benchmark::kMillisecond);
} // namespace
