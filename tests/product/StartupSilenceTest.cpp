#include <gtest/gtest.h>

#include "product/GrindstoneProcessor.h"

#include <cmath>

// From silence, a freshly prepared processor must stay silent: its circuits settle to their
// operating points during the prepare, whatever the host's rate and the oversampling factor.
TEST (StartupSilence, SilenceInGivesNoThumpAtAnyRateOrOversamplingFactor)
{
    constexpr int blockSize = 512;
    constexpr double listenSeconds = 0.1;
    const float limit = juce::Decibels::decibelsToGain (-90.0f);

    for (const double rate : { 44100.0, 96000.0, 384000.0 })
    {
        for (int factor = 0; factor < 5; ++factor)
        {
            GrindstoneProcessor processor;
            auto* os = processor.getParameterTree().getParameter ("os_factor");
            ASSERT_NE (os, nullptr);
            os->setValueNotifyingHost (os->convertTo0to1 ((float) factor));
            processor.prepareToPlay (rate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            float peak = 0.0f;
            for (int done = 0; done < (int) (listenSeconds * rate); done += blockSize)
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
                peak = std::max (peak, buffer.getMagnitude (0, blockSize));
            }
            EXPECT_LT (peak, limit) << rate << " Hz, factor code " << factor << ": peak "
                                    << juce::Decibels::gainToDecibels (peak) << " dBFS";
        }
    }
}
