#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace kvb
{

/** Makes every gesture on a host parameter one step of the processor's undo history.

    The parameter trees record value changes into the undo manager, but a tree without an undo
    manager (the host's forwarding slots) starts no step of its own, so edits of different
    controls ran together into one step. Here each gesture that begins on the message thread
    (a drag, a typed value, a wheel notch) starts a new step named after the parameter; a
    gesture on the same parameter that begins within `burstMs` of the previous one's end and
    with nothing recorded in between continues that step, so that a burst of wheel notches is
    one step. Host automation arrives without gestures and is recorded as before, into the
    step that is open.

    Message thread: construction and destruction; gestures from other threads are ignored.
*/
class GestureUndoSteps : private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int burstMs = 600;

    GestureUndoSteps (juce::AudioProcessor& processor, juce::UndoManager& undoManager);
    ~GestureUndoSteps() override;

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::UndoManager& undoManager;
    std::vector<juce::AudioProcessorParameter*> parameters;

    int lastIndex = -1;
    juce::String lastStepName;
    juce::uint32 lastEndMs = 0;
    bool lastEnded = false;
    int stepCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureUndoSteps)
};

} // namespace kvb
