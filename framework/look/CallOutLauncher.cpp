#include "framework/look/CallOutLauncher.h"

namespace cmn
{
CallOutLauncher::~CallOutLauncher()
{
    close();
}

juce::CallOutBox& CallOutLauncher::launch (std::unique_ptr<juce::Component> newContent, juce::Rectangle<int> area,
                                           juce::Component& parent)
{
    close();
    content = std::move (newContent);
    box = std::make_unique<juce::CallOutBox> (*content, area, &parent);

    // The modal state ends on an outside click or Escape (the box's own handling); the box and
    // its content are deleted on a later turn of the loop, never inside the box's own call.
    juce::WeakReference<CallOutLauncher> self (this);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([self] (int)
                                                                     {
                                                                         if (self != nullptr)
                                                                             self->triggerAsyncUpdate();
                                                                     }),
                          false);
    startTimer (foregroundCheckIntervalMs);
    return *box;
}

bool CallOutLauncher::isOpen() const noexcept
{
    return box != nullptr && box->isVisible();
}

void CallOutLauncher::close()
{
    stopTimer();
    cancelPendingUpdate();
    // The content's destructor may ask isOpen() (a button repainting its hover state): the box
    // is gone by then.
    box.reset();
    content.reset();
}

void CallOutLauncher::timerCallback()
{
    if (box != nullptr && ! juce::Process::isForegroundProcess())
        box->dismiss();
}

void CallOutLauncher::handleAsyncUpdate()
{
    close();
}

} // namespace cmn
