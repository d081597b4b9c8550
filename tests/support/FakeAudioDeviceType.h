#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** What a fake device offers; its type keeps one and the test may change it. */
struct FakeDeviceOptions
{
    juce::Array<double> rates { 22050.0, 44100.0, 48000.0 };
    /** Opening at this rate fails. */
    double refusedRate = -1.0;
    /** Devices the type lists after its own, as a system names them (in any bytes). */
    juce::StringArray moreDeviceNames;
    /** The inputs' names instead of "1" to "9", "Ten" to "Twelve". */
    juce::StringArray inputChannelNames;
};

/** An audio device for tests on machines without sound cards: 12 inputs ("1" to "9", then
    longer names) and 2 outputs, the options' rates, and no callbacks of its own. */
struct FakeAudioIODevice : juce::AudioIODevice
{
    FakeAudioIODevice (const juce::String& name, const juce::String& type, const FakeDeviceOptions& o)
        : juce::AudioIODevice (name, type), options (o)
    {
    }

    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override
    {
        if (! options.inputChannelNames.isEmpty())
            return options.inputChannelNames;
        juce::StringArray names;
        for (int i = 1; i <= 9; ++i)
            names.add (juce::String (i));
        names.addArray ({ "Ten", "Eleven", "Twelve" });
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override { return options.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        if (rate == options.refusedRate)
            return "The fake device refuses " + juce::String (rate, 0) + " Hz";
        inputs = ins;
        outputs = outs;
        sampleRate = rate > 0.0 ? rate : 44100.0;
        bufferSize = size > 0 ? size : 512;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        callback = cb;
        if (cb != nullptr)
            cb->audioDeviceAboutToStart (this);
        playing = true;
    }
    void stop() override
    {
        if (callback != nullptr)
            callback->audioDeviceStopped();
        callback = nullptr;
        playing = false;
    }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    const FakeDeviceOptions& options;
    juce::BigInteger inputs, outputs;
    double sampleRate = 44100.0;
    int bufferSize = 512;
    bool opened = false, playing = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** A device type with one fake device named after the type, the default, and the options'
    more devices. A device is opened only by a name the type lists, the same bytes, as a system
    opens a device by the name it gave. */
struct FakeAudioDeviceType : juce::AudioIODeviceType
{
    explicit FakeAudioDeviceType (const juce::String& typeName = "Fake") : juce::AudioIODeviceType (typeName) {}

    juce::String deviceName() const { return getTypeName() + " Device"; }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override
    {
        juce::StringArray names { deviceName() };
        names.addArray (options.moreDeviceNames);
        return names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool input) const override
    {
        return device != nullptr ? indexOf (device->getName(), input) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        if ((outputName.isNotEmpty() && indexOf (outputName, false) < 0) || (inputName.isNotEmpty() && indexOf (inputName, true) < 0))
            return nullptr;
        return new FakeAudioIODevice (outputName.isNotEmpty() ? outputName : inputName.isNotEmpty() ? inputName : deviceName(),
                                      getTypeName(), options);
    }

    int indexOf (const juce::String& name, bool input) const
    {
        const auto names = getDeviceNames (input);
        for (int i = 0; i < names.size(); ++i)
            if (names[i].toStdString() == name.toStdString())
                return i;
        return -1;
    }

    FakeDeviceOptions options;
};
