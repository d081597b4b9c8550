#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/meters/LevelFader.h"

namespace cmn
{
class PluginProcessor;

/** The status bar's input or output meter: a level fader over the processor's measurer whose
    slider is bound to "in_level" or "out_level". The status bar holds it as its LevelMeter.
    Message thread. */
class StatusBarLevelMeter : public HorzLevelFader
{
public:
    static constexpr int popupTimeoutMs = 2000;

    /** `popupParent` shows the slider's value popup; null puts it on the desktop. */
    StatusBarLevelMeter (RenderManager* renderManager, PluginProcessor& processor, bool isInput,
                         juce::Component* popupParent);
    ~StatusBarLevelMeter() override;

    void lookAndFeelChanged() override;

    bool isInput() const noexcept { return input; }

private:
    const bool input;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBarLevelMeter)
};

} // namespace cmn
