#include <benchmark/benchmark.h>

#include "framework/core/IAppAdapter.h"
#include "framework/core/PresetsRootFolder.h"
#include "pedalboard/presets/PresetManager.h"
#include "plugin_base/presets/PresetFolderIndex.h"
#include "product/GrindstoneProcessor.h"
#include "support/ProcessMemory.h"

#include <algorithm>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>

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

/** Lets the message loop run until the manager lists `count` presets, or 30 s have passed: a
    rescan of a folder that reads slowly (a large one, on a loaded machine) delivers its result
    through the message loop instead of on the spot. */
bool listsWithin30s (kvb::PresetManager& manager, int count)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 30000;
    while (manager.getNumPresets() < count && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return manager.getNumPresets() >= count;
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
        if (! listsWithin30s (*manager, count))
        {
            state.SkipWithError ("user presets were not read");
            return;
        }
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

// Target: with 10000 user presets in nested folders (the most a folder listing takes), the first
// instance of a process lists them all within 3 s of being created, and the process holds at
// most 100 MB more than before it (the listing keeps what menus and search need; a preset's
// graph is read from its file when it is loaded).
namespace
{
/** `count` presets holding the factory graphs in turn, three folder levels below the vendor. */
juce::File nestedPresetsRoot (int count)
{
    static std::map<int, juce::File> made;
    if (const auto it = made.find (count); it != made.end())
        return it->second;

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kg_bench_nested_presets_" + juce::String (count) + "_" + juce::Uuid().toString());
    root.createDirectory();
    std::vector<kvb::Preset> factory;
    cmn::IAppAdapter::getInstance()->getFactoryPresets (factory);
    for (int i = 0; i < count; ++i)
    {
        const auto& graph = factory[(size_t) i % factory.size()];
        const auto category = "Category " + juce::String (i % 23);
        kvb::Preset p ("Preset " + juce::String (i), "User", graph.state.get(), category);
        p.saveToFile (root.getChildFile ("User/" + category + "/Set " + juce::String (i % 7) + "/Take "
                                         + juce::String (i % 5) + "/Preset " + juce::String (i) + ".grindstone_preset"));
    }
    made[count] = root;
    return root;
}

void BM_CreateInstanceNestedPresets (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const auto root = nestedPresetsRoot (count);
    cmn::overridePresetsRootFolder (root);

    long after = 0, growth = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Each creation starts from an index at rest: a scan the last one queued would read
        // beside this one's.
        auto& index = *kvb::PresetFolderIndex::getInstance();
        while (index.isBusy())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        index.clear();
        ::malloc_trim (0);
        const auto before = residentKb();
        state.ResumeTiming();

        // What a host's first instance does: creation, then its folder is read.
        auto processor = std::make_unique<GrindstoneProcessor>();
        auto* manager = processor->getPresetManager();
        manager->rescanPresets (manager->getUserPresetFolder());
        const auto listed = listsWithin30s (*manager, count);

        state.PauseTiming();
        after = residentKb();
        growth = std::max (growth, after - before);
        processor.reset();
        if (! listed)
        {
            // Timing may not be resumed once the run is marked failed.
            state.SkipWithError ("user presets were not read");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["resident_MB"] = (double) after / 1024.0;
    state.counters["growth_MB"] = (double) growth / 1024.0;
    kvb::PresetFolderIndex::getInstance()->clear();
    cmn::overridePresetsRootFolder ({});
}
BENCHMARK (BM_CreateInstanceNestedPresets)->Arg (10000)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
