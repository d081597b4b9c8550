/*
 * Builds the framework processor with a ParamForwardManager, turns "rampage_on" into an output
 * offset on the effects chain, and feeds the editor's oscilloscopes. processHook mixes the first
 * two channels to mono into a ring buffer. Once a 20 ms window plus one hop is queued, it reads
 * that span, starts the window at a trigger found within the hop, and copies it to every
 * registered client. prepareHook sizes the window, ring and work buffer. Clients join and leave
 * under clientLock, while the audio thread only try-locks.
 */
#include "product/GrindstoneProcessor.h"

#include "framework/audio/HostThreadLock.h"
#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/processor/ProcessorParts.h"
#include "product/GrindstoneCtrlPanel.h"
#include "product/GrindstoneEditor.h"
#include "product/ParamForwardManager.h"

#include <cstring>

namespace
{
// Output offset in dB applied to the chain while "rampage_on" is on.
constexpr float rampageOffsetDb = -3.0f;
constexpr float monoMixGain = 0.70710677f; // 1/sqrt(2)
} // namespace

GrindstoneProcessor::GrindstoneProcessor()
    : cmn::PluginProcessor (gsc::makeProcessorParts ([] (cmn::PluginProcessor& p) -> std::unique_ptr<kvb::ForwardingParametersManager>
                                                     { return std::make_unique<ParamForwardManager> (p); }))
{
    if (auto* manager = dynamic_cast<ParamForwardManager*> (getForwardingManager()))
        manager->applyRampageOffset();

    // Only an instance made by a plug-in wrapper starts decoding panel images early.
    if (wrapperType != wrapperType_Undefined)
        startImageDecodeAhead();
}

void GrindstoneProcessor::startImageDecodeAhead()
{
    // Repeated calls keep the prefetch already running.
    if (imageDecodeAhead == nullptr)
        imageDecodeAhead = std::make_unique<cmn::ResourceImagePrefetch> (GrindstoneCtrlPanel::getImageResourceIds());
}

void GrindstoneProcessor::waitForImageDecodeAhead()
{
    if (imageDecodeAhead != nullptr)
        imageDecodeAhead->waitUntilDone();
}

GrindstoneProcessor::~GrindstoneProcessor()
{
    // The editor goes first, so that its oscilloscope leaves the client list while it exists.
    delete getActiveEditor();
}

//==============================================================================
void GrindstoneProcessor::prepareHook (double sampleRate, int)
{
    {
        // The clients' buffers are sized here and when they join, never on the audio thread.
        const juce::ScopedLock sl (clientLock);
        // At 48000 Hz: 960 - 1 = 959 samples. The hop below is 960, windowPlusHop is 1919 and the
        // ring holds 1919 * 8 + 1 = 15353 samples.
        scopeWindowLength = (int) (0.02 * sampleRate) - 1;
        for (auto* client : clients)
            sizeClientBuffer (*client);
    }
    scopeHop = (int) (sampleRate / 50.0);
    windowPlusHop = scopeWindowLength + scopeHop;

    // Both limits fail below 100 Hz, and processHook then returns at once.
    if (scopeWindowLength < 1 || scopeHop < 2)
    {
        // A rate too low for a 20 ms window: no oscilloscope feed.
        scopeRing.reset();
        return;
    }

    scopeWindow.setSize (1, scopeWindowLength);
    scopeWindow.clear();
    scopeRing = std::make_unique<ScopeRing> (windowPlusHop * 8 + 1);
    // Room for everything the ring can take in one block, so the feed never allocates.
    monoWork.setSize (1, scopeRing->size);
}

int GrindstoneProcessor::findTriggerPosition (const float* v, int hop) noexcept
{
    // Scans back from hop-1 for the last positive sample, then further back to the first sample
    // that is not positive, and returns one before it. Example: {0.1, 0.2, -0.3, 0.5, 0.6} with
    // hop 5 gives p=4, q=2, so the result is 1. The result is at most hop-3, so the window always
    // fits in windowPlusHop.
    int p = -1;
    for (int i = hop - 1; i >= 1 && p < 0; --i)
        if (v[i] > 0.0f)
            p = i;
    if (p < 0)
        return 0;

    for (int q = p - 1; q >= 1; --q)
        if (v[q] <= 0.0f)
            return q - 1;
    return 0;
}

void GrindstoneProcessor::processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (scopeRing == nullptr || buffer.getNumChannels() == 0)
        return;

    auto& ring = *scopeRing;
    auto* mono = monoWork.getWritePointer (0);
    // Samples that don't fit in the ring's free space are dropped for this block.
    const auto n = juce::jmin (ring.free(), buffer.getNumSamples(), monoWork.getNumSamples());

    if (n > 0)
    {
        juce::FloatVectorOperations::copy (mono, buffer.getReadPointer (0), n);
        // Two channels are summed and scaled by 1/sqrt(2); any channel past the second is ignored.
        if (buffer.getNumChannels() >= 2)
        {
            juce::FloatVectorOperations::add (mono, buffer.getReadPointer (1), n);
            juce::FloatVectorOperations::multiply (mono, monoMixGain, n);
        }

        // The copy splits at the ring's end: first up to the end, then the rest from index 0.
        const auto first = juce::jmin (n, ring.size - ring.write);
        std::copy (mono, mono + first, ring.data.begin() + ring.write);
        std::copy (mono + first, mono + n, ring.data.begin());
        ring.write = (ring.write + n) % ring.size;
    }

    if (ring.used() < windowPlusHop)
        return;

    // mono is reused to hold the span, since it holds the whole ring. Each window consumes window
    // plus hop samples: 1919 at 48000 Hz.
    const auto first = juce::jmin (windowPlusHop, ring.size - ring.read);
    std::copy (ring.data.begin() + ring.read, ring.data.begin() + ring.read + first, mono);
    std::copy (ring.data.begin(), ring.data.begin() + (windowPlusHop - first), mono + first);
    ring.read = (ring.read + windowPlusHop) % ring.size;

    const auto t = findTriggerPosition (mono, scopeHop);
    scopeWindow.copyFrom (0, 0, mono + t, scopeWindowLength);

    // Try-locks: a display busy with its copy, or a client joining, costs that display one window.
    const juce::ScopedTryLock sl (clientLock);
    if (! sl.isLocked())
        return;
    for (auto* client : clients)
    {
        const juce::ScopedTryLock cl (client->lock);
        auto& b = client->buffer;
        // Skips clients that are busy, not yet sized, or already showing this exact window. Each
        // real copy bumps windowsWritten.
        if (cl.isLocked() && b.getNumChannels() == 1 && b.getNumSamples() == scopeWindowLength
            && std::memcmp (b.getReadPointer (0), scopeWindow.getReadPointer (0), (size_t) scopeWindowLength * sizeof (float)) != 0)
        {
            b.copyFrom (0, 0, scopeWindow, 0, 0, scopeWindowLength);
            client->windowsWritten.fetch_add (1, std::memory_order_release);
        }
    }
}

void GrindstoneProcessor::sizeClientBuffer (OscilloscopeClient& client)
{
    const juce::ScopedLock cl (client.lock);
    // The caller holds clientLock. A buffer that already has the right length keeps its contents.
    if (scopeWindowLength >= 1 && client.buffer.getNumSamples() != scopeWindowLength)
    {
        client.buffer.setSize (1, scopeWindowLength);
        client.buffer.clear();
    }
}

void GrindstoneProcessor::addOscilloscopeClient (OscilloscopeClient* client)
{
    const juce::ScopedLock sl (clientLock);
    // The buffer is sized before the client becomes visible to processHook, so its first window
    // matches in length. Adding the same client twice is ignored.
    sizeClientBuffer (*client);
    clients.addIfNotAlreadyThere (client);
}

void GrindstoneProcessor::removeOscilloscopeClient (OscilloscopeClient* client)
{
    const juce::ScopedLock sl (clientLock);
    clients.removeFirstMatchingValue (client);
}

//==============================================================================
void GrindstoneProcessor::parameterChanged (const juce::String& parameterId, float newValue)
{
    if (parameterId == "rampage_on")
        if (auto* chain = getEffectsChain())
            chain->setOutputOffset (newValue > 0.0f ? rampageOffsetDb : 0.0f);
}

juce::AudioProcessorValueTreeState::SliderAttachment*
GrindstoneProcessor::createSliderAttachment (const juce::String& parameterId, juce::Slider& slider)
{
    // Parameters held by the forwarding manager attach to its tree; all others go to the base
    // processor.
    if (auto* fm = getForwardingManager(); fm != nullptr && fm->findParameter (parameterId) != nullptr)
        return new juce::AudioProcessorValueTreeState::SliderAttachment (fm->getTree(), parameterId, slider);
    return cmn::PluginProcessor::createSliderAttachment (parameterId, slider);
}

juce::AudioProcessorValueTreeState::ButtonAttachment*
GrindstoneProcessor::createButtonAttachment (const juce::String& parameterId, juce::Button& button)
{
    if (auto* fm = getForwardingManager(); fm != nullptr && fm->findParameter (parameterId) != nullptr)
        return new juce::AudioProcessorValueTreeState::ButtonAttachment (fm->getTree(), parameterId, button);
    return cmn::PluginProcessor::createButtonAttachment (parameterId, button);
}

//==============================================================================
juce::AudioProcessorEditor* GrindstoneProcessor::createEditor()
{
    auto* editor = new GrindstoneEditor (*this);
    // The view is opened before the host receives the editor.
    editor->openView();
    return editor;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // A VST3 host builds the instance on its own thread while the plug-in's message thread runs.
    const cmn::HostThreadLock lock (juce::PluginHostType::getPluginLoadedAs());
    return new GrindstoneProcessor();
}
