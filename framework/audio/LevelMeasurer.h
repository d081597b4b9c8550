#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Measures audio blocks on the audio thread and deposits per-channel levels in dB into every
    registered client, where displays pick up the loudest level since their last visit.

    The audio thread and a display share only the client record, guarded by its spin lock.
    With no client a block is not measured at all, unless measuring without clients is asked for.
*/
class LevelMeasurer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LevelMeasurer>;

    static constexpr int maxChannels = 6;
    static constexpr float noLevelDb = -100.0f;

    /** A display's record of the levels deposited since it last took them. */
    struct Client
    {
        float levelDb[maxChannels] { noLevelDb, noLevelDb, noLevelDb, noLevelDb, noLevelDb, noLevelDb };
        int numChannels = 0;
        juce::SpinLock lock;

        int getNumChannels() const;
        void reset();
        /** The largest level among the measured channels (at least -100); clears every slot. */
        float takeMaxLevelDb();
    };

    /** A client together with a counted reference to its measurer: registered from construction
        to destruction. */
    class ScopedClient : public Client
    {
    public:
        explicit ScopedClient (LevelMeasurer* measurer);
        ~ScopedClient();
        LevelMeasurer* getMeasurer() const noexcept { return measurer.get(); }

    private:
        Ptr measurer;
        JUCE_DECLARE_NON_COPYABLE (ScopedClient)
    };

    enum Mode
    {
        peak = 0,
        rms = 1,
        /** Slot 0 the mean of the channel peaks, slot 1 their spread (largest - smallest). */
        peakMeanAndSpread = 2
    };

    LevelMeasurer() = default;

    /** Audio thread: measures the first `numSamples` samples of up to six channels (every channel
        in mode 2). No allocation and no waiting: a block that arrives while a client joins or
        leaves, or while there is no client, is skipped. */
    void measureBlock (const juce::AudioBuffer<float>& buffer, int numSamples);
    /** Sets every client's levels, and the measurer's own, back to -100 dB. */
    void reset();

    void addClient (Client* client);
    void removeClient (Client* client);

    /** Measures blocks even with no client, for the last level alone (tests). */
    void setMeasuresWithoutClients (bool shouldMeasure) noexcept { measureWithoutClients.store (shouldMeasure); }
    int getNumClients() const noexcept { return numClients.load (std::memory_order_acquire); }

    /** The loudest level deposited by the last measured block, or -100 after a reset. */
    float getLastLevelDb() const noexcept { return lastLevelDb.load(); }

    /** Level written for a silent channel; set by the owner before measuring. */
    float floorDb = -96.0f;

    /** A display may switch the mode while the audio thread measures. */
    void setMode (int newMode) noexcept { mode.store (newMode); }
    int getMode() const noexcept { return mode.load(); }

private:
    void deposit (int slot, float db) noexcept;
    void measureMeanAndSpread (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    float toDb (float value) const noexcept;

    std::atomic<int> mode { peak };
    juce::CriticalSection lock;
    juce::Array<Client*> clients;
    std::atomic<float> lastLevelDb { noLevelDb };
    // Kept beside the list so that the audio thread can skip a block without the lock.
    std::atomic<int> numClients { 0 };
    std::atomic<bool> measureWithoutClients { false };
};
