#include <benchmark/benchmark.h>

#include "framework/core/PresetsRootFolder.h"
#include "pedalboard/presets/PresetManager.h"
#include "plugin_base/presets/PresetFolderIndex.h"
#include "product/GrindstoneProcessor.h"

#include <memory>

// Target: with 5000 user presets, creating an instance (what a host does for every plug-in
// it adds, and when it scans) costs at most 0.2 s more than with none. "Cold" forgets the
// process's preset index before each instance (the first instance of a process); "warm"
// creates instances in a process that has read the folder already.
namespace
{
/** A presets root holding `count` user presets, made once per count for the whole run. */
juce::File presetsRootWith (int count)
{
    static std::map<int, juce::File> made;
    if (const auto it = made.find (count); it != made.end())
        return it->second;

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kg_bench_instance_presets_" + juce::String (count) + "_" + juce::Uuid().toString());
    root.createDirectory();
    cmn::overridePresetsRootFolder (root);
    if (count > 0)
    {
        auto processor = std::make_unique<GrindstoneProcessor>();
        auto& manager = dynamic_cast<gsc::PresetManager&> (*processor->getPresetManager());
        const auto stateXml = manager.getCurrentStateXml();
        for (int i = 0; i < count; ++i)
        {
            kvb::Preset p ("Preset " + juce::String (i), manager.getUserVendorName(), stateXml.get(),
                           "Category " + juce::String (i % 23));
            p.saveToFile (manager.getPresetFilePath (p));
        }
    }
    made[count] = root;
    return root;
}

void createInstances (benchmark::State& state, bool cold)
{
    const auto count = (int) state.range (0);
    cmn::overridePresetsRootFolder (presetsRootWith (count));
    kvb::PresetFolderIndex::getInstance()->clear();

    if (! cold)
    {
        // The process has read the folder once already.
        GrindstoneProcessor first;
        auto* manager = first.getPresetManager();
        manager->rescanPresets (manager->getUserPresetFolder());
        if (manager->getNumPresets() < count)
            state.SkipWithError ("user presets were not read");
    }

    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            kvb::PresetFolderIndex::getInstance()->clear();
            state.ResumeTiming();
        }
        auto processor = std::make_unique<GrindstoneProcessor>();
        benchmark::DoNotOptimize (processor->getPresetManager()->getNumPresets());
        processor.reset();
    }
    cmn::overridePresetsRootFolder ({});
}

void BM_CreateInstanceColdIndex (benchmark::State& state) { createInstances (state, true); }
void BM_CreateInstanceWarmIndex (benchmark::State& state) { createInstances (state, false); }
BENCHMARK (BM_CreateInstanceColdIndex)->Arg (0)->Arg (5000)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_CreateInstanceWarmIndex)->Arg (0)->Arg (5000)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
