#include "pedalboard/EffectsChain.h"

#include "framework/ParamIds.h"
#include "plugin_base/BoolParameter.h"

#include <thread>

namespace gsc
{
EffectsChain::EffectsChain (juce::AudioProcessorValueTreeState& parameters, LatencyCallback callback)
    : latencyCallback (std::move (callback)),
      bypassParameter (dynamic_cast<kvb::BoolParameter*> (parameters.getParameter (cmn::ParamIds::bypass)))
{
    jassert (latencyCallback != nullptr);
}

EffectsChain::~EffectsChain() = default;

void EffectsChain::prepareToPlay (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    // Without oversampling the graph adds no latency.
    latencyCallback (0);

    ScopedBusyLock lock (*this);
    prepareEffects();
}

void EffectsChain::prepareEffects()
{
}

void EffectsChain::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, InputCallback inputCallback)
{
    if (! tryLockBusy())
        return;

    if (blockResetPending.exchange (false, std::memory_order_acq_rel))
        resetEffects();

    if (inputCallback)
        inputCallback (buffer);

    unlockBusy();
}

void EffectsChain::resetIOStage() noexcept
{
}

void EffectsChain::resetEffects() noexcept
{
}

void EffectsChain::lockBusy() noexcept
{
    if (tryLockBusy())
        return;
    for (int i = 0; i < 20; ++i)
        if (tryLockBusy())
            return;
    for (;;)
    {
        std::this_thread::yield();
        if (tryLockBusy())
            return;
    }
}

bool EffectsChain::tryLockBusy() noexcept
{
    int expected = 0;
    return busy.compare_exchange_strong (expected, 1, std::memory_order_acquire);
}

void EffectsChain::unlockBusy() noexcept
{
    busy.store (0, std::memory_order_release);
}

} // namespace gsc
