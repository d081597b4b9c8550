/*
 * Measures each block's per-channel peak in decibels and merges it into every registered client.
 * Each client keeps the highest level per channel until takeMaxLevelDb reads and clears it. The
 * measurer's lock guards the client list, and each client's spin lock guards its levels.
 */
#include "framework/LevelMeasurer.h"

#include <cmath>

int LevelMeasurer::Client::getNumChannels() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return numChannels;
}

void LevelMeasurer::Client::reset()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    std::fill (std::begin (levelDb), std::end (levelDb), noLevelDb);
}

float LevelMeasurer::Client::takeMaxLevelDb()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    float result = noLevelDb;
    for (int i = 0; i < juce::jmin (numChannels, maxChannels); ++i)
        result = juce::jmax (result, levelDb[i]);
    // Taking resets every slot, so each read reports the peak since the previous read.
    std::fill (std::begin (levelDb), std::end (levelDb), noLevelDb);
    return result;
}

void LevelMeasurer::measureBlock (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const juce::ScopedLock sl (lock);
    const int n = juce::jmin (buffer.getNumChannels(), maxChannels);
    float loudest = noLevelDb;

    for (int ch = n - 1; ch >= 0; --ch)
    {
        const float value = buffer.hasBeenCleared() || numSamples < 1 ? 0.0f : buffer.getMagnitude (ch, 0, numSamples);
        // A peak of 0.5 gives 20 * log10(0.5) ≈ -6.02 dB; silence or a cleared buffer gives
        // floorDb instead of minus infinity.
        const float db = value > 0.0f ? 20.0f * std::log10 (value) : floorDb;
        loudest = juce::jmax (loudest, db);

        for (auto* client : clients)
        {
            const juce::SpinLock::ScopedLockType cl (client->lock);
            if (db >= client->levelDb[ch])
                client->levelDb[ch] = db;
        }
    }

    for (auto* client : clients)
    {
        const juce::SpinLock::ScopedLockType cl (client->lock);
        // Clients learn the channel count after the levels, so takeMaxLevelDb scans only up to the
        // channels this block measured.
        client->numChannels = n;
    }
    lastLevelDb.store (loudest);
}

void LevelMeasurer::reset()
{
    const juce::ScopedLock sl (lock);
    for (auto* client : clients)
        client->reset();
    lastLevelDb.store (noLevelDb);
}

void LevelMeasurer::addClient (Client* client)
{
    const juce::ScopedLock sl (lock);
    clients.add (client);
}

void LevelMeasurer::removeClient (Client* client)
{
    const juce::ScopedLock sl (lock);
    clients.removeFirstMatchingValue (client);
}
