/*
 * Turns audio blocks into dB levels on the audio thread and folds each into every registered
 * client's slots, keeping the largest value until a display takes it. The measurer's critical
 * section guards the client list, and measureBlock only tries it, so a block that meets addClient,
 * removeClient or reset is dropped. Each slot write takes that client's spin lock, which a display
 * also holds while reading or clearing.
 */
#include "framework/audio/LevelMeasurer.h"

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
    // Only the last measured channel count is read: with numChannels 2 and slots -6 and -12 the
    // result is -6, and all six slots are then cleared.
    for (int i = 0; i < juce::jmin (numChannels, maxChannels); ++i)
        result = juce::jmax (result, levelDb[i]);
    std::fill (std::begin (levelDb), std::end (levelDb), noLevelDb);
    return result;
}

LevelMeasurer::ScopedClient::ScopedClient (LevelMeasurer* m) : measurer (m)
{
    // The slots are cleared before registering; with a null measurer the client stays unregistered
    // and takeMaxLevelDb returns -100.
    reset();
    if (measurer != nullptr)
        measurer->addClient (this);
}

LevelMeasurer::ScopedClient::~ScopedClient()
{
    if (measurer != nullptr)
        measurer->removeClient (this);
}

float LevelMeasurer::toDb (float value) const noexcept
{
    // Zero or negative values give floorDb rather than minus infinity; 0.5 gives about -6.02 dB.
    return value > 0.0f ? 20.0f * std::log10 (value) : floorDb;
}

void LevelMeasurer::deposit (int slot, float db) noexcept
{
    // Each deposit takes its client's lock on its own, so a display never waits for long.
    for (auto* client : clients)
    {
        const juce::SpinLock::ScopedLockType cl (client->lock);
        // Keeps the maximum since the client's last take, so a short peak survives until the
        // display visits.
        if (db >= client->levelDb[slot])
            client->levelDb[slot] = db;
    }
}

void LevelMeasurer::measureBlock (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (numClients.load (std::memory_order_acquire) == 0 && ! measureWithoutClients.load (std::memory_order_relaxed))
        return;
    // The message thread holds the lock only to change the list: that block goes unmeasured.
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked())
        return;
    const int currentMode = mode.load (std::memory_order_relaxed);
    if (currentMode != peak && currentMode != rms)
    {
        measureMeanAndSpread (buffer, numSamples);
        return;
    }

    const int n = juce::jmin (buffer.getNumChannels(), maxChannels);
    // A cleared buffer or an empty block writes floorDb into every slot without reading samples.
    const bool silent = buffer.hasBeenCleared() || numSamples < 1;
    float loudest = noLevelDb;

    for (int ch = n - 1; ch >= 0; --ch)
    {
        float value = 0.0f;
        if (! silent && currentMode == peak)
        {
            value = buffer.getMagnitude (ch, 0, numSamples);
        }
        else if (! silent)
        {
            const float* x = buffer.getReadPointer (ch);
            double sum = 0.0;
            for (int i = 0; i < numSamples; ++i)
                sum += (double) x[i] * (double) x[i];
            // Summed in double: a full-scale sine gives about 0.707, which is -3 dB.
            value = (float) std::sqrt (sum / numSamples);
        }
        const float db = toDb (value);
        loudest = juce::jmax (loudest, db);
        deposit (ch, db);
    }

    // The count is set after the slots, so takeMaxLevelDb reads the channels of the latest block.
    for (auto* client : clients)
    {
        const juce::SpinLock::ScopedLockType cl (client->lock);
        client->numChannels = n;
    }
    // Only peak and RMS modes set it; the mean-and-spread mode leaves the previous value.
    lastLevelDb.store (loudest);
}

void LevelMeasurer::measureMeanAndSpread (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (clients.isEmpty())
        return;

    const int channels = buffer.getNumChannels();
    float sum = 0.0f, smallest = 1.0f, largest = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float p = buffer.hasBeenCleared() || numSamples < 1 ? 0.0f : buffer.getMagnitude (ch, 0, numSamples);
        sum += p;
        smallest = juce::jmin (smallest, p);
        largest = juce::jmax (largest, p);
    }
    // Peaks 0.5 and 0.25 give a mean of 0.375 (about -8.5 dB) in slot 0 and a spread of 0.25
    // (about -12 dB) in slot 1.
    const float mean = channels > 0 ? sum / (float) channels : 0.0f;
    const float spread = juce::jmax (0.0f, largest - smallest);

    deposit (0, toDb (mean));
    deposit (1, toDb (spread));
    for (auto* client : clients)
    {
        const juce::SpinLock::ScopedLockType cl (client->lock);
        client->numChannels = 2;
    }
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
    numClients.store (clients.size(), std::memory_order_release);
}

void LevelMeasurer::removeClient (Client* client)
{
    const juce::ScopedLock sl (lock);
    clients.removeFirstMatchingValue (client);
    numClients.store (clients.size(), std::memory_order_release);
}
