#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kvb
{
/** Runs an action when a press of an allowed input source is held for delayMs without moving
    further than maxMoveDistance. The press is judged when the timer fires. Message thread. */
class LongPressActionHelper : public juce::Timer, public juce::MouseListener
{
public:
    using SourceType = juce::MouseInputSource::InputSourceType;

    LongPressActionHelper (juce::Component* target, std::function<void (juce::Point<int>)> action, int delayMs = 500,
                           float maxMoveDistance = 8.0f, juce::Array<int> sourceTypes = { (int) SourceType::touch, (int) SourceType::pen });
    ~LongPressActionHelper() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback() override;

    /** Arms as a press of that source type at that point would. */
    void trigger (juce::Point<int> point, int sourceType);
    void cancel();
    void detach();

    bool isArmed() const noexcept { return armed; }

private:
    std::function<void (juce::Point<int>)> action;
    juce::Point<int> pressPosition;
    bool armed = false;
    float movedDistance = 0.0f;
    juce::Component* target = nullptr;
    float maxMoveDistance;
    int delayMs;
    juce::Array<int> sourceTypes;
};

} // namespace kvb
