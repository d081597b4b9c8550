#pragma once

#include <atomic>

#include "framework/audio/PluginProcessor.h"
#include "framework/resources/ResourceImagePrefetch.h"

#include <memory>
#include <vector>

/** Korvane-Grindstone's audio processor: the framework processor with the product's
    forwarded parameters, the oscilloscope feed and the "Rampage" output offset. */
class GrindstoneProcessor : public cmn::PluginProcessor
{
public:
    class ParamForwardManager;

    /** What an oscilloscope display reads: one channel, written under its lock. */
    struct OscilloscopeClient
    {
        juce::CriticalSection lock;
        juce::AudioBuffer<float> buffer { 1, 0 };
        /** Counts the windows written that differ from the one before (silence is written once). */
        std::atomic<juce::uint32> windowsWritten { 0 };
    };

    GrindstoneProcessor();
    ~GrindstoneProcessor() override;

    void prepareHook (double sampleRate, int blockSize) override;
    void releaseHook() override {}
    /** Audio thread: feeds the oscilloscope windows. */
    void processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioProcessorEditor* createEditor() override;

    /** Starts decoding the control panel's images on background threads, so that an editor
        opened later finds them decoded; they stay decoded while the processor lives. A host's
        plug-in does this when it is created; a processor made in-process (tests) does not. */
    void startImageDecodeAhead();
    /** Blocks until the decode started ahead (if any) is done. */
    void waitForImageDecodeAhead();

    /** Ids of the forwarded parameters bind to the forwarding tree, others to the main tree. */
    juce::AudioProcessorValueTreeState::SliderAttachment* createSliderAttachment (const juce::String& parameterId,
                                                                                 juce::Slider& slider) override;
    juce::AudioProcessorValueTreeState::ButtonAttachment* createButtonAttachment (const juce::String& parameterId,
                                                                                 juce::Button& button) override;

    /** "rampage_on": the output is 3 dB lower while the clipper is on. Any thread. */
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    /** Message thread: displays register and unregister here. */
    void addOscilloscopeClient (OscilloscopeClient* client);
    void removeOscilloscopeClient (OscilloscopeClient* client);

    int getScopeWindowLength() const noexcept { return scopeWindowLength; }
    int getScopeHop() const noexcept { return scopeHop; }
    const juce::AudioBuffer<float>& getScopeWindow() const noexcept { return scopeWindow; }

    /** Start of the window in v: two samples before the first positive sample of the
        last upward zero crossing at or before hop - 1; 0 when there is none. */
    static int findTriggerPosition (const float* v, int hop) noexcept;

private:
    struct ScopeRing
    {
        explicit ScopeRing (int n) : data ((size_t) n, 0.0f), size (n) {}
        int used() const noexcept { return (write - read + size) % size; }
        int free() const noexcept { return size - 1 - used(); }

        std::vector<float> data;
        int write = 0, read = 0;
        const int size;
    };

    /** Sizes a client's window to the current length, under its lock. Not the audio thread. */
    void sizeClientBuffer (OscilloscopeClient& client);

    int scopeWindowLength = 0;
    int scopeHop = 0;
    int windowPlusHop = 0;
    juce::AudioBuffer<float> monoWork { 1, 0 };
    juce::AudioBuffer<float> scopeWindow { 1, 0 };
    std::unique_ptr<ScopeRing> scopeRing;
    juce::CriticalSection clientLock;
    juce::Array<OscilloscopeClient*> clients;
    std::unique_ptr<cmn::ResourceImagePrefetch> imageDecodeAhead;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrindstoneProcessor)
};
