#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kvb
{

/** A timer for a component that rides its window's vertical-blank callbacks while the component
    is on a window: it fires on the first v-blank at least `intervalMs` after the last time, so
    it adds no wake-up of its own to JUCE's timer thread (the window's v-blank timer runs
    anyway). Before the component reaches a window, or after it leaves one through its parent,
    an ordinary juce::Timer stands in. A window deleted under the component (removeFromDesktop)
    takes its v-blanks with it: the ticks stop until the component is on a window again, which
    is what drawing wants. Message thread only. */
class VBlankTimer : private juce::ComponentListener,
                    private juce::ComponentPeer::VBlankListener,
                    private juce::Timer
{
public:
    VBlankTimer (juce::Component& owner, std::function<void()> callback);
    ~VBlankTimer() override;

    void startTimer (int intervalMs);
    void stopTimer();
    bool isTimerRunning() const noexcept { return intervalMs > 0; }
    int getTimerInterval() const noexcept { return intervalMs; }
    /** Off: no ticks at all off a window (for work that something else does then). On by
        default. */
    void setFallsBackToTimer (bool shouldFallBack);
    /** Whether the ticks come from a window's v-blank rather than the fallback timer. */
    bool isRidingVBlank() const noexcept { return peer != nullptr; }

private:
    void onVBlank() override;
    void timerCallback() override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void update (bool windowsChanged);
    void detachFromPeer();

    juce::Component* owner;
    std::function<void()> callback;
    juce::ComponentPeer* peer = nullptr;
    int intervalMs = 0;
    double lastTickMs = 0.0;
    bool fallsBackToTimer = true;

    JUCE_DECLARE_NON_COPYABLE (VBlankTimer)
};

} // namespace kvb
