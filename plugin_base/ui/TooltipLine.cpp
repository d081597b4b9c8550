/*
 * The timer polls the desktop every periodMs and passes what it finds to update. update stores the
 * name and tip and repaints only when the line changes. paint draws the name with a colon in the
 * name colour, then the tip word-wrapped, with its first line pushed past the name.
 */
#include "plugin_base/ui/TooltipLine.h"

namespace kvb
{
TooltipLine::TooltipLine (int periodMs)
{
    setColour (backgroundColourId, juce::Colours::transparentBlack);
    setColour (tipColourId, juce::Colours::white);
    setColour (nameColourId, juce::Colours::orange);
    startTimer (periodMs);
}

void TooltipLine::timerCallback()
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    update (source.getComponentUnderMouse(), source.isTouch(), ! juce::Process::isForegroundProcess(),
            juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());
}

void TooltipLine::update (juce::Component* under, bool isTouch, bool otherProcessInFront, bool anyButtonDown)
{
    // Touch input or no component under the pointer hides the line, and it repaints only on the
    // change from shown to hidden.
    if (isTouch || under == nullptr)
    {
        if (shown)
        {
            shown = false;
            repaint();
        }
        return;
    }

    juce::String newName, newTip;
    auto* client = dynamic_cast<juce::TooltipClient*> (under);
    // When any of these checks fails, the tip and name stay empty, yet the line still counts as
    // shown and paints only its background.
    if (! otherProcessInFront && ! anyButtonDown && client != nullptr && ! under->isCurrentlyBlockedByAnotherModalComponent())
    {
        newTip = client->getTooltip();
        newName = under->getName();
        // A nameless component that has a tip takes its parent's name instead.
        if (newTip.isNotEmpty() && newName.isEmpty())
            if (auto* parent = under->getParentComponent())
                newName = parent->getName();
    }

    // Repaints when the tip differs or the line was hidden before.
    const bool changed = newTip != tip || ! shown;
    name = newName;
    tip = newTip;
    shown = true;
    if (changed)
        repaint();
}

void TooltipLine::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
    if (! shown)
        return;

    const juce::Font font (17.0f, juce::Font::bold);
    g.setFont (font);
    juce::String lead;
    if (name.isNotEmpty())
    {
        g.setColour (findColour (nameColourId));
        g.drawText (name + ":", getLocalBounds(), juce::Justification::topLeft, false);
        // Blanks as wide as the name and ": " let the tip's first line continue after the name.
        const auto width = font.getStringWidthFloat (name + ": ");
        // Adds blanks until they are at least as wide as the name and the colon: if "Gain: "
        // measures 40 px and a blank 5 px, eight blanks are added.
        while (font.getStringWidthFloat (lead) < width)
            lead << " ";
    }
    juce::AttributedString text;
    text.append (lead + tip, font, findColour (tipColourId));
    text.setWordWrap (juce::AttributedString::byWord);
    text.draw (g, getLocalBounds().toFloat());
}

} // namespace kvb
