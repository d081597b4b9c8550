#include "pedalboard/graph/ChainIOStage.h"

#include "framework/core/ParamIds.h"
#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/params/FloatParameter.h"

#include <cmath>

namespace gsc
{

namespace
{
constexpr double gainRampSeconds = 0.1;
constexpr float faderTopDb = 6.0f;
constexpr float faderFloorDb = -96.0f;
constexpr float silenceDb = -100.0f;

bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

float modulatedOr (const kvb::FloatParameter* p, float fallback) noexcept
{
    return p != nullptr ? p->getModulatedValue() : fallback;
}
} // namespace

//==============================================================================
void ChainIOStage::DryWetMixer::prepare (double rate, int blockSize)
{
    if (dry.getNumChannels() != 2 || dry.getNumSamples() != blockSize)
        dry.setSize (2, blockSize);
    delay.prepare ({ rate, (juce::uint32) juce::jmax (1, blockSize), 2 });
    current = target;
}

void ChainIOStage::DryWetMixer::setDry (const juce::AudioBuffer<float>& source)
{
    const auto n = source.getNumSamples();
    dry.setSize (2, n, false, false, true);
    for (int c = 0; c < 2; ++c)
        dry.copyFrom (c, 0, source, juce::jmin (c, source.getNumChannels() - 1), 0, n);
}

void ChainIOStage::DryWetMixer::mixWet (juce::AudioBuffer<float>& wet, int latency, int numWetChannels) noexcept
{
    const auto n = juce::jmin (wet.getNumSamples(), dry.getNumSamples());
    const auto channels = juce::jmin (numWetChannels, wet.getNumChannels(), dry.getNumChannels());

    // Both dry channels go through the delay whatever is mixed, so that a channel that
    // joins the mix later has its own recent past, not a stale one.
    delay.setDelay ((float) latency);
    juce::dsp::AudioBlock<float> dryBlock (dry);
    auto dryPart = dryBlock.getSubBlock (0, (size_t) n);
    delay.process (juce::dsp::ProcessContextReplacing<float> (dryPart));

    if (current == target)
    {
        for (int c = 0; c < channels; ++c)
            wet.applyGain (c, 0, n, target);
        const auto dryGain = 1.0f - target;
        if (! juce::approximatelyEqual (dryGain, 0.0f))
            for (int c = 0; c < channels; ++c)
                wet.addFrom (c, 0, dry, c, 0, n, dryGain);
        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        wet.applyGainRamp (c, 0, n, current, target);
        wet.addFromWithRamp (c, 0, dry.getReadPointer (c), n, 1.0f - current, 1.0f - target);
    }
    current = target;
}

//==============================================================================
ChainIOStage::ChainIOStage (juce::AudioProcessorValueTreeState& parameters, LatencyCallback callback)
    : latencyCallback (std::move (callback)),
      bank (parameters, "os"),
      inputMode (parameters.getRawParameterValue (cmn::ParamIds::inMode)),
      bypass (dynamic_cast<kvb::BoolParameter*> (parameters.getParameter (cmn::ParamIds::bypass))),
      inLevel (dynamic_cast<kvb::FloatParameter*> (parameters.getParameter (cmn::ParamIds::inLevel))),
      outLevel (dynamic_cast<kvb::FloatParameter*> (parameters.getParameter (cmn::ParamIds::outLevel))),
      dryWet (dynamic_cast<kvb::FloatParameter*> (parameters.getParameter (cmn::ParamIds::dryWet)))
{
    jassert (latencyCallback != nullptr);
}

ChainIOStage::~ChainIOStage() = default;

float ChainIOStage::faderGain (float position, float offsetDb) noexcept
{
    const auto db = position > 0.0f ? 20.0f * std::log (position) + faderTopDb : faderFloorDb;
    // The fader reads "-inf" at its floor; the gain follows what it shows.
    if (db <= faderFloorDb)
        return 0.0f;
    const auto total = db + offsetDb;
    return total > silenceDb ? std::pow (10.0f, total / 20.0f) : 0.0f;
}

bool ChainIOStage::isBypassed() const noexcept
{
    return bypass != nullptr && static_cast<const juce::AudioProcessorParameter*> (bypass)->getValue() > 0.5f;
}

int ChainIOStage::getOversamplingFactor() const noexcept
{
    return active ? bank.getCurrentFactor() : 1;
}

void ChainIOStage::prepareToPlay (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    blockSize = juce::jmax (1, blockSize);
    // The bank builds its oversamplers anew: nothing may point into the old ones.
    upsampled = {};
    resampler = nullptr;
    bank.prepare (newSampleRate, blockSize);

    inputGain.setGainLinear (faderGain (modulatedOr (inLevel, 0.7408182f), 0.0f));
    outputGain.setGainLinear (faderGain (modulatedOr (outLevel, 0.7408182f), 0.0f));
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) blockSize, 2 };
    for (auto* g : { &inputGain, &outputGain })
    {
        g->prepare (spec);
        g->setRampDurationSeconds (gainRampSeconds);
    }

    if (mainBuffer.getNumChannels() != 2 || mainBuffer.getNumSamples() != blockSize)
        mainBuffer.setSize (2, blockSize);
    mixer.setTarget (modulatedOr (dryWet, 1.0f));
    mixer.prepare (newSampleRate, blockSize);

    latencyCallback (bank.getCurrentLatency());
    active = true;
}

void ChainIOStage::reportLatency()
{
    latencyCallback (bank.getCurrentLatency());
}

void ChainIOStage::postLatencyReport()
{
    // tryPost never allocates; only a thread that has never posted may find no room
    // and then falls back to a post that can (this happens together with a switch of
    // oversampler, which re-prepares every block on this thread anyway).
    if (! deferred.tryPost ([this] { reportLatency(); }))
        deferred.post ([this] { reportLatency(); });
}

bool ChainIOStage::applyInputMode (const juce::AudioBuffer<float>& host)
{
    const auto n = host.getNumSamples();
    const auto numHost = host.getNumChannels();
    mainBuffer.setSize (2, n, false, false, true);

    // Without an input-mode parameter (a bare tree) the host channels pass as they are.
    const auto mode = inputMode != nullptr ? juce::roundToInt (inputMode->load (std::memory_order_relaxed)) : (int) stereo;

    if (numHost <= 0)
    {
        mainBuffer.clear();
        return mode == stereo;
    }

    if (mode == stereo)
    {
        if (host.hasBeenCleared())
        {
            mainBuffer.clear();
        }
        else
        {
            mainBuffer.copyFrom (0, 0, host, 0, 0, n);
            mainBuffer.copyFrom (1, 0, host, 1 % numHost, 0, n);
        }
        return true;
    }

    mainBuffer.clear();
    switch (mode)
    {
        case left:
            mainBuffer.copyFrom (0, 0, host, 0, 0, n);
            break;
        case right:
            mainBuffer.copyFrom (0, 0, host, 1 % numHost, 0, n);
            break;
        default:
            for (int c = 0; c < numHost; ++c)
                mainBuffer.addFrom (0, 0, host, c, 0, n);
            mainBuffer.applyGain (1.0f / (float) numHost);
            break;
    }

    if (n >= 1 && ! mainBuffer.hasBeenCleared())
        mainBuffer.copyFrom (1, 0, mainBuffer, 0, 0, n);
    return false;
}

juce::dsp::AudioBlock<float> ChainIOStage::processInput (const juce::AudioBuffer<float>& host, bool& switched,
                                                         const InputCallback& callback)
{
    switched = false;
    if (bank.select())
    {
        switched = true;
        if (isMessageThread())
            reportLatency();
        else
            postLatencyReport();
    }

    const auto isStereo = applyInputMode (host);
    const auto n = mainBuffer.getNumSamples();

    inputGain.setGainLinear (faderGain (modulatedOr (inLevel, 0.7408182f), 0.0f));
    juce::dsp::AudioBlock<float> mainBlock (mainBuffer);
    inputGain.process (juce::dsp::ProcessContextReplacing<float> (mainBlock));

    if (callback)
        callback (mainBuffer);

    mixer.setTarget (modulatedOr (dryWet, 1.0f));
    mixer.setDry (mainBuffer);

    // Outside "Stereo" the graph runs on channel 0 alone (channel 1 is its copy), so only
    // that channel goes through the one-channel twin of the oversampler, there and back.
    // Each keeps its own state: a switch of input mode (a jump in the signal anyway)
    // continues from the other one's last use.
    upsampled = {};
    resampler = isStereo ? bank.getCurrent() : bank.getCurrentMono();
    if (resampler != nullptr && n > 0)
    {
        const juce::dsp::AudioBlock<const float> input (mainBlock);
        upsampled = resampler->processSamplesUp (isStereo ? input : input.getSingleChannelBlock (0));
    }

    if (upsampled.getNumChannels() == 0)
        return upsampled;
    return isStereo ? upsampled : upsampled.getSingleChannelBlock (0);
}

void ChainIOStage::processOutput (const juce::AudioBuffer<float>& graphOutput, juce::AudioBuffer<float>& host,
                                  float offsetDb)
{
    const auto n = juce::jmin (host.getNumSamples(), mainBuffer.getNumSamples());
    const auto graphChannels = graphOutput.getNumChannels();
    auto* os = resampler;

    // Every host channel takes main channel (j mod the graph's channel count), so below two
    // graph channels only main channel 0 is heard: only it is downsampled, mixed and
    // scaled. The one-channel oversampler has no second channel to bring back.
    const auto wetChannels = graphChannels >= 2 && upsampled.getNumChannels() != 1 ? 2 : 1;

    if (os != nullptr && upsampled.getNumChannels() > 0)
    {
        const auto len = juce::jmin ((int) upsampled.getNumSamples(), graphOutput.getNumSamples());
        const auto channels = juce::jmin ((size_t) wetChannels, upsampled.getNumChannels());
        for (size_t c = 0; c < channels; ++c)
        {
            auto* dest = upsampled.getChannelPointer (c);
            if (graphChannels == 0 || graphOutput.hasBeenCleared())
                juce::FloatVectorOperations::clear (dest, (int) upsampled.getNumSamples());
            else
            {
                juce::FloatVectorOperations::copy (dest, graphOutput.getReadPointer ((int) c % graphChannels), len);
                if (len < (int) upsampled.getNumSamples())
                    juce::FloatVectorOperations::clear (dest + len, (int) upsampled.getNumSamples() - len);
            }
        }

        auto out = juce::dsp::AudioBlock<float> (mainBuffer).getSubsetChannelBlock (0, channels).getSubBlock (0, (size_t) n);
        os->processSamplesDown (out);
    }
    else
    {
        mainBuffer.clear();
    }

    mixer.mixWet (mainBuffer, bank.getCurrentLatency(), wetChannels);

    // The gain's ramp advances once per sample whatever the channel count.
    outputGain.setGainLinear (faderGain (modulatedOr (outLevel, 0.7408182f), offsetDb));
    auto outBlock = juce::dsp::AudioBlock<float> (mainBuffer).getSubsetChannelBlock (0, (size_t) wetChannels).getSubBlock (0, (size_t) n);
    outputGain.process (juce::dsp::ProcessContextReplacing<float> (outBlock));

    const auto sourceChannels = juce::jmax (1, graphChannels);
    for (int j = 0; j < host.getNumChannels(); ++j)
    {
        if (mainBuffer.hasBeenCleared())
            host.clear (j, 0, host.getNumSamples());
        else
            host.copyFrom (j, 0, mainBuffer, juce::jmin (j % sourceChannels, wetChannels - 1), 0, n);
    }
}

void ChainIOStage::reset() noexcept
{
    bank.reset();
    for (auto* g : { &inputGain, &outputGain })
        g->reset();
    mainBuffer.clear();
    mixer.jumpToTarget();
}

} // namespace gsc
