/*
 * Wraps a bool row so that each change of its shared value, seen through valueChanged, reaches
 * onToggle. The row is painted as a slightly darker card.
 */
#include "framework/dialogs/ChannelToggleProperty.h"

#include "framework/resources/Themes.h"

namespace cmn
{
ChannelToggleProperty::ChannelToggleProperty (const juce::String& name, bool initiallyOn,
                                              std::function<void (bool)> toggled)
    : BoolComponent (name, juce::Value (juce::var (initiallyOn)), { "Disabled", "Enabled" }, rowHeight),
      onToggle (std::move (toggled))
{
}

std::unique_ptr<PropertiesPanelProperty> ChannelToggleProperty::createCopy()
{
    // The copy takes the same value, so toggling the copy also reaches this row's valueChanged.
    return std::make_unique<BoolComponent> (getName(), value, stateTexts);
}

void ChannelToggleProperty::valueChanged (juce::Value& v)
{
    // The base handling runs first, so the row's own state is updated before onToggle reads
    // isOn().
    BoolComponent::valueChanged (v);
    if (onToggle)
        onToggle (isOn());
}

void ChannelToggleProperty::paint (juce::Graphics& g)
{
    const auto body = findColour (ColourKeys::panelForeground);
    constexpr float darker = 1.0f / 1.015f;
    // Each colour channel is divided by 1.015, so a red of 203 becomes 200; alpha is kept.
    g.setColour (juce::Colour ((juce::uint8) ((float) body.getRed() * darker),
                               (juce::uint8) ((float) body.getGreen() * darker),
                               (juce::uint8) ((float) body.getBlue() * darker), body.getAlpha()));
    // Corners are rounded only at the two ends of the group.
    g.fillPath (makeRowShape (getLocalBounds().toFloat(), (float) PropertiesPanel::cardCorner, isFirstInGroup,
                              isFirstInGroup, isLastInGroup, isLastInGroup));
    paintValue (g, false);
    PropertiesPanelProperty::paint (g);
}

} // namespace cmn
