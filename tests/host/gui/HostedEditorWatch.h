#pragma once

// What a test host watches of the built plug-in's editor: its frames, counted as wake-ups of its
// render thread ("Renderer") read from /proc (a host sees no other sign of them), and the idle
// calls a VST2 host makes while the editor is open.

#include "PlainVst2Host.h"
#include "support/MessagePump.h"
#include "support/ThreadNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <utility>

/** Wake-ups of this process's threads named `name`, and how many there are. */
inline std::pair<long, int> wakeUps (const juce::String& name)
{
    return threadWakeUps (name.toStdString());
}

inline long renderWakeUpsOver (int ms)
{
    const auto before = wakeUps ("Renderer").first;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    return wakeUps ("Renderer").first - before;
}

/** Whether the render thread wakes `count` times within timeoutMs: a loaded machine slows the
    frames down, the test asks only that they come. */
inline bool renderWakesUp (long count, int timeoutMs = 10000)
{
    const auto before = wakeUps ("Renderer").first;
    return pumpMessagesUntil ([&] { return wakeUps ("Renderer").first - before >= count; }, timeoutMs);
}

/** Whether the render thread falls quiet (no wake-up for 300 ms) within timeoutMs. On a loaded
    machine the frames in flight and the message thread's next tick finish late: with a dozen
    GUI tests on two cores, the last frames came up to 1.5 s after the hide. */
inline bool renderFallsQuiet (int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
        if (renderWakeUpsOver (300) == 0)
            return true;
    return false;
}

namespace plainvst2
{
/** The host's window a VST2 editor opens into: 1200 x 800 at (40, 40), on the desktop while it
    lives. */
struct HostWindow : juce::Component
{
    HostWindow()
    {
        setBounds (40, 40, 1200, 800);
        addToDesktop (0);
        setVisible (true);
    }
    ~HostWindow() override { removeFromDesktop(); }

    /** The X window to give effEditOpen, once the window is on screen; null if it never is. */
    void* waitForNativeHandle()
    {
        return pumpMessagesUntil ([this] { return isShowing(); }) ? getPeer()->getNativeHandle() : nullptr;
    }
};

/** The host's idle calls, every 15 ms while alive: JUCE's VST2 client on Linux runs its messages,
    and so its editor, only inside them while an editor is open; hosts make them many times a
    second. */
struct IdleCalls : juce::Timer
{
    explicit IdleCalls (Effect& e) : effect (e) { startTimer (15); }
    ~IdleCalls() override { stopTimer(); }
    void timerCallback() override { effect.call (effEditIdle); }
    Effect& effect;
};
} // namespace plainvst2
