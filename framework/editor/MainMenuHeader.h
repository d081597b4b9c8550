#pragma once

#include "framework/editor/PluginEditor.h"

namespace cmn
{

/** The main menu's title bar: logo, product name and version line. */
class PluginEditor::MainMenuHeader : public juce::Component
{
public:
    static constexpr int defaultWidth = 250;
    static constexpr int defaultHeight = 64;
    static constexpr int logoSize = 32;

    explicit MainMenuHeader (PluginEditor& editor);

    void paint (juce::Graphics& g) override;

    /** "Korvane Grindstone" style title: maker and product, or the product alone when it names
        the maker already. */
    static juce::String makeTitle (const juce::String& maker, const juce::String& product);
    /** "Version 1.0.0, VST3"; without the wrapper description in the standalone host. */
    static juce::String makeVersionLine (juce::AudioProcessor::WrapperType wrapper);

    const juce::Image& getLogo() const noexcept { return logo; }

private:
    PluginEditor& editor;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuHeader)
};

} // namespace cmn
