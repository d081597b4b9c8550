#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** A settings row: a property component that knows where it stands in its section (for rounded
    corners) and can copy itself onto the same value or action, which is how the settings
    search shows a row found elsewhere. Message thread only. */
class PropertiesPanelProperty : public juce::PropertyComponent
{
public:
    static constexpr int defaultHeight = 32;

    explicit PropertiesPanelProperty (const juce::String& name, int preferredHeight = defaultHeight);

    /** Rows here read their value through listeners, not through refresh. */
    void refresh() override {}

    /** A new row of the same kind on the same value source or action; null when the row cannot
        be copied. */
    virtual std::unique_ptr<PropertiesPanelProperty> createCopy() = 0;
    virtual void setGroupPosition (bool isFirst, bool isLast);

    /** The right half of the row, or the whole row when fullWidth. */
    juce::Rectangle<int> getValueArea() const;

    /** The label, unless fullWidth. */
    void paint (juce::Graphics& g) override;

    bool fullWidth = false;
    bool isFirstInGroup = false;
    bool isLastInGroup = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesPanelProperty)
};

/** A rounded rectangle whose four corners are chosen one by one. */
juce::Path makeRowShape (juce::Rectangle<float> area, float corner, bool topLeft, bool topRight, bool bottomLeft,
                         bool bottomRight);

} // namespace cmn
