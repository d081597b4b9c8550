#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A small bar showing one direction's level of an audio device manager, polled every 66 ms
    while showing. The level is written by the device's thread and read here one float at a
    time. Message thread. */
class DeviceManagerLevelMeter : public juce::Component, private juce::Timer
{
public:
    static constexpr int intervalMs = 66;
    /** Changes smaller than this are not redrawn. */
    static constexpr float repaintThreshold = 0.002f;

    explicit DeviceManagerLevelMeter (juce::AudioDeviceManager::LevelMeter::Ptr levelGetter);
    ~DeviceManagerLevelMeter() override;

    void paint (juce::Graphics&) override;

    /** One poll of the level source; the timer calls it. */
    void timerCallback() override;

    /** Keeps a newly read level when it is worth redrawing; returns whether it was. */
    bool takeLevel (float newLevel);

    float getLevel() const noexcept { return level; }

    juce::AudioDeviceManager::LevelMeter::Ptr levelGetter;
    float level = 0.0f;
};

} // namespace cmn
