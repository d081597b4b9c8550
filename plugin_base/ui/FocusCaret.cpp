#include "plugin_base/ui/FocusCaret.h"

namespace kvb
{

FocusCaret::FocusCaret (juce::Component* keyFocusOwner) : juce::CaretComponent (keyFocusOwner), owner (keyFocusOwner)
{
}

FocusCaret::~FocusCaret()
{
    blinkTimer.stopTimer();
}

void FocusCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // The base class would restart its own timer here; this one runs only while focused. The
    // text field calls this again when it gains focus, which starts the blinking.
    const auto show = shouldShow();
    setVisible (show);
    setBounds (characterArea.withWidth (2));
    if (show)
        blinkTimer.startTimer (blinkIntervalMs);
    else
        blinkTimer.stopTimer();
}

bool FocusCaret::shouldShow() const
{
    return owner == nullptr || (owner->hasKeyboardFocus (false) && ! owner->isCurrentlyBlockedByAnotherModalComponent());
}

void FocusCaret::blink()
{
    if (! shouldShow())
    {
        setVisible (false);
        blinkTimer.stopTimer();
        return;
    }
    setVisible (! isVisible());
}

} // namespace kvb
