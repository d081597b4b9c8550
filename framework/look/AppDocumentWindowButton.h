#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A title-bar button of the standalone window, in JUCE's DocumentWindow numbering: a symbol on
    a round background. The maximise button shows the restore symbol while toggled on. */
class AppDocumentWindowButton : public juce::Button
{
public:
    enum Type
    {
        minimise = 1,
        maximise = 2,
        close = 4
    };

    explicit AppDocumentWindowButton (int type);

    const juce::Path& getNormalShape() const noexcept { return normalShape; }
    const juce::Path& getToggledShape() const noexcept { return toggledShape; }

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Path normalShape;
    juce::Path toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppDocumentWindowButton)
};

} // namespace cmn
