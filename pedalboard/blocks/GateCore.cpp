#include "pedalboard/blocks/GateCore.h"

#include <cmath>

namespace gsc
{

void GateCore::prepare (double sampleRate, int maxBlockSize)
{
    curve.setSize (1, juce::jmax (1, maxBlockSize), false, false, true);
    curve.clear();
    envelopeDetector.prepare (sampleRate, maxBlockSize);
    gainDetector.prepare (sampleRate, maxBlockSize);
    state = closed;
    lastEnvelope = 0.0f;
    holdCounterMs = 0.0;
    msPerSample = (float) (1000.0 / sampleRate);
}

void GateCore::setTimes (float attackMs, float releaseMs)
{
    // The envelope follows peaks almost at once and falls four times slower
    // than the gain rises, so short dips inside a note do not start the hold.
    envelopeDetector.setAttackRelease (0.01f, 4.0f * attackMs);
    gainDetector.setAttackRelease (attackMs, releaseMs);
}

void GateCore::process (const float* sideChain, int numSamples) noexcept
{
    numSamples = juce::jmin (numSamples, curve.getNumSamples());
    auto* data = curve.getWritePointer (0);
    envelopeDetector.process (&sideChain, 1, numSamples, data);

    for (int i = 0; i < numSamples; ++i)
    {
        const float e = data[i];
        float target = 0.0f;

        if (state == closed && e > threshold)
        {
            state = open;
            holdCounterMs = 0.0;
        }

        if (state == open)
        {
            if (lastEnvelope > e)
                state = holding;
            else
                target = 1.0f;
        }

        if (state == holding)
        {
            // The counter runs from the first fall after opening and is not
            // restarted by later rises; only closing and reopening restarts it.
            holdCounterMs += msPerSample;
            if (e < threshold && holdCounterMs > (double) holdTimeMs)
                state = closed;
            else
                target = 1.0f;
        }

        lastEnvelope = e;
        data[i] = gainDetector.processSample (target);
    }

    // A non-finite side chain would otherwise freeze the follower (and the gate
    // closed) for good.
    if (! std::isfinite (envelopeDetector.getEnvelope()) || ! std::isfinite (lastEnvelope))
    {
        envelopeDetector.reset();
        lastEnvelope = 0.0f;
    }
}

} // namespace gsc
