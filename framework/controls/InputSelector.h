#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace cmn
{
class PluginProcessor;

/** A combo box of the input channel modes, bound to "in_mode". Empty when the processor has no
    such choice parameter. Message thread. */
class InputSelector : public juce::Component
{
public:
    explicit InputSelector (PluginProcessor& processor);
    ~InputSelector() override;

    juce::ComboBox* getComboBox() const noexcept { return comboBox.get(); }

    void resized() override;

private:
    std::unique_ptr<juce::ComboBox> comboBox;
    std::unique_ptr<juce::ComboBoxParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputSelector)
};

} // namespace cmn
