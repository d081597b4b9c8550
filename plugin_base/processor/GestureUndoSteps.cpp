#include "plugin_base/processor/GestureUndoSteps.h"

namespace kvb
{

GestureUndoSteps::GestureUndoSteps (juce::AudioProcessor& processor, juce::UndoManager& um) : undoManager (um)
{
    for (auto* p : processor.getParameters())
    {
        parameters.push_back (p);
        p->addListener (this);
    }
}

GestureUndoSteps::~GestureUndoSteps()
{
    for (auto* p : parameters)
        p->removeListener (this);
}

void GestureUndoSteps::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    const auto now = juce::Time::getMillisecondCounter();
    if (! gestureIsStarting)
    {
        if (parameterIndex == lastIndex)
        {
            lastEnded = true;
            lastEndMs = now;
        }
        return;
    }

    // The open step is still this parameter's when nothing else began a step since: its name
    // is the one given here, and nothing was undone (that leaves steps to redo).
    const bool continuesBurst = parameterIndex == lastIndex && lastEnded && now - lastEndMs < (juce::uint32) burstMs
                                && ! undoManager.canRedo() && undoManager.getCurrentTransactionName() == lastStepName;

    lastIndex = parameterIndex;
    lastEnded = false;
    if (continuesBurst)
        return;

    // A number keeps two steps of the same parameter apart by name.
    lastStepName = juce::String (++stepCount) + ":" + juce::String (parameterIndex);
    undoManager.beginNewTransaction (lastStepName);
}

} // namespace kvb
