#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvb
{

/** A text caret that blinks only while its text field has keyboard focus. JUCE's caret keeps
    its blink timer running in every text field, focused or not, which wakes the message thread
    about three times a second per field for nothing. Message thread only. */
class FocusCaret : public juce::CaretComponent
{
public:
    static constexpr int blinkIntervalMs = 380;

    explicit FocusCaret (juce::Component* keyFocusOwner);
    ~FocusCaret() override;

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    bool isBlinking() const noexcept { return blinkTimer.isTimerRunning(); }

private:
    struct BlinkTimer : juce::Timer
    {
        explicit BlinkTimer (FocusCaret& c) : caret (c) {}
        void timerCallback() override { caret.blink(); }
        FocusCaret& caret;
    };

    bool shouldShow() const;
    void blink();

    juce::Component::SafePointer<juce::Component> owner;
    BlinkTimer blinkTimer { *this };

    JUCE_DECLARE_NON_COPYABLE (FocusCaret)
};

} // namespace kvb
