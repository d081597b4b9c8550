#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class PluginEditor;

/** A right-hand column of the editor with a close button; created hidden, and nothing shows it
    yet. While hidden it takes no room. */
class PluginRightPanel : public juce::Component
{
public:
    static constexpr juce::uint32 backgroundArgb = 0xff17212b;

    explicit PluginRightPanel (PluginEditor* editor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::DrawableButton* getCloseButton() const noexcept { return closeButton.get(); }

private:
    PluginEditor* editor;
    std::unique_ptr<juce::DrawableButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRightPanel)
};

} // namespace cmn
