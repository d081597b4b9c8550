#include <gtest/gtest.h>

#include "pedalboard/graph/EffectsChain.h"
#include "plugin_base/presets/PresetBlob.h"
#include "plugin_base/presets/PresetManager.h"
#include "product/GrindstoneProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>

// The host may save and load the state from threads of its own while the audio thread renders
// and the message thread edits the graph. Built with ThreadSanitizer (KG_TSAN), this run must
// give no race report; in any build, every saved state must be whole.
TEST (StateThreads, SavesAndLoadsOnOtherThreadsWhileTheGraphIsEditedAndRendered)
{
    GrindstoneProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto* presets = p.getPresetManager();

    // Two states with different graphs and values to load in turn.
    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    presets->loadPresetAt (4);
    p.getParameterTree().getParameter ("out_level")->setValueNotifyingHost (0.3f);
    p.getStateInformation (second);

    std::atomic<bool> stop { false }, loaderDone { false }, saverDone { false };
    std::atomic<int> saves { 0 }, brokenSaves { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int phase = 0;
        while (! stop)
        {
            for (int i = 0; i < 256; ++i, ++phase)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) phase));
            p.processBlock (buffer, midi);
        }
    });

    std::thread loader ([&] {
        for (int i = 0; i < 6; ++i)
        {
            const auto& state = i % 2 == 0 ? second : first;
            p.setStateInformation (state.getData(), (int) state.getSize());
        }
        loaderDone = true;
    });

    std::thread saver ([&] {
        while (! stop)
        {
            juce::MemoryBlock chunk;
            p.getStateInformation (chunk);
            const auto xml = kvb::parsePresetBlob (chunk);
            const bool whole = xml != nullptr && xml->getChildByName ("effect_chain") != nullptr
                               && xml->getChildByName ("Parameters") != nullptr;
            ++saves;
            brokenSaves += whole ? 0 : 1;
        }
        saverDone = true;
    });

    // The message thread edits the graph (preset loads and their undo) between its other work.
    int step = 0;
    while (! loaderDone || saves < 10)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        if (++step % 4 == 0)
            presets->loadPresetAt (step % presets->getNumPresets());
        if (step % 7 == 0)
            p.getUndoManager().undo();
    }

    // A save waits for the message thread: keep its loop going until the last one is done.
    stop = true;
    while (! saverDone)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    loader.join();
    audio.join();
    saver.join();
    EXPECT_EQ (brokenSaves.load(), 0);
    EXPECT_GT (saves.load(), 0);
}
