#pragma once

#include "plugin_base/params/ParamUtils.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace gsc
{

/** One ready oversampler for every combination of factor and filter type.

    All ten are built and initialised in prepare(); switching between them while
    playing only moves an index, so the audio thread never builds or sizes one.
    Index = mode position x number of factor choices + factor position.
*/
class OversamplingBank
{
public:
    using ParameterList = kvb::ParamUtils::ParameterList;

    static constexpr const char* factorSuffix = "_factor";
    static constexpr const char* modeSuffix = "_mode";
    static constexpr const char* renderSameSuffix = "_render_same";
    static constexpr const char* renderFactorSuffix = "_render_factor";
    static constexpr const char* renderModeSuffix = "_render_mode";

    /** Appends the five oversampling parameters (factor, mode, render-same,
        render factor, render mode) to a parameter list. Factor codes 0..4 name
        "Off".."16x", mode codes 0..1 "Min. Phase" and "Linear Phase". */
    static void addParameters (ParameterList& layout,
                               const std::vector<int>& factorCodes,
                               const std::vector<int>& modeCodes,
                               bool renderSameDefault,
                               const juce::String& prefix);

    /** Choice text of a factor code: 0 "Off", 1 "2x", 2 "4x", 3 "8x", 4 "16x"; others empty. */
    static juce::String factorText (int code);
    /** Choice text of a mode code: 0 "Min. Phase", 1 "Linear Phase"; others empty. */
    static juce::String modeText (int code);

    /** Looks the parameters up in the tree; builds no oversampler yet. */
    OversamplingBank (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    ~OversamplingBank();

    /** Rebuilds and initialises all oversamplers. Not real-time: call while no block runs. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Audio thread: picks the oversampler from the live settings, or from the render
        settings while the host renders offline with "same settings" off. Returns true
        when the choice differs from the last one (the last index then follows). */
    bool select() noexcept;

    /** The index the parameters ask for now, without changing any state. */
    int computeIndex() const noexcept;

    int getCurrentIndex() const noexcept { return currentIndex.load (std::memory_order_relaxed); }
    int getLastIndex() const noexcept { return lastIndex; }
    int getNumOversamplers() const noexcept { return (int) oversamplers.size(); }
    int getNumFactorChoices() const noexcept { return numFactorChoices; }

    /** The oversampler at the current index, or null before the first prepare. */
    juce::dsp::Oversampling<float>* getCurrent() const noexcept;
    juce::dsp::Oversampling<float>* getOversampler (int index) const noexcept;

    /** The one-channel twin of the current oversampler (same factor, filters and latency),
        for a graph that runs on one channel: JUCE's later stages always filter every
        channel they were built with. Null before the first prepare. */
    juce::dsp::Oversampling<float>* getCurrentMono() const noexcept;

    /** 1, 2, 4, 8 or 16; 1 before the first prepare. Any thread, during a prepare too. */
    int getCurrentFactor() const noexcept;

    /** Whole-sample latency of the current oversampler at the host rate; 0 before the first
        prepare. Any thread, during a prepare too. */
    int getCurrentLatency() const noexcept;
    static int latencyOf (const juce::dsp::Oversampling<float>& os) noexcept;

    /** Clears the state of every oversampler, the one-channel ones too (real-time safe). */
    void reset() noexcept;

private:
    juce::AudioParameterChoice* factorParam = nullptr;
    juce::AudioParameterChoice* modeParam = nullptr;
    juce::AudioParameterBool* renderSameParam = nullptr;
    juce::AudioParameterChoice* renderFactorParam = nullptr;
    juce::AudioParameterChoice* renderModeParam = nullptr;
    juce::AudioProcessor& processor;
    int numFactorChoices = 5;
    std::vector<std::unique_ptr<juce::dsp::Oversampling<float>>> oversamplers;
    std::vector<std::unique_ptr<juce::dsp::Oversampling<float>>> monoOversamplers; // same indices
    // Each index's factor and latency, sized once when the bank is built: a latency report on the
    // message thread and a graph edit read them while a prepare replaces the oversamplers.
    std::vector<std::atomic<int>> indexFactors, indexLatencies;
    // Written by the audio thread's selection, read by graph edits on the message thread.
    std::atomic<int> currentIndex { 0 };
    int lastIndex = 0;
    const bool integerLatency = true;

    int indexFor (const juce::AudioParameterChoice* mode, const juce::AudioParameterChoice* factor) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OversamplingBank)
};

} // namespace gsc
