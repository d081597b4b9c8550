#include "framework/look/HostedKeyboardFocus.h"

namespace cmn
{
namespace
{
void retry (juce::Component::SafePointer<juce::Component> target, std::function<void()> onGiveUp, int waitedMs)
{
    auto* c = target.getComponent();
    if (c == nullptr || c->hasKeyboardFocus (false))
        return;
    if (waitedMs >= HostedKeyboardFocus::maxWaitMs || ! c->isShowing())
    {
        if (onGiveUp != nullptr)
            onGiveUp();
        return;
    }
    if (auto* peer = c->getPeer(); peer != nullptr && ! peer->isFocused())
        peer->grabFocus();
    c->grabKeyboardFocus();
    if (c->hasKeyboardFocus (false))
        return;
    juce::Timer::callAfterDelay (HostedKeyboardFocus::retryMs, [target, onGiveUp = std::move (onGiveUp), waitedMs]() mutable
                                 { retry (target, std::move (onGiveUp), waitedMs + HostedKeyboardFocus::retryMs); });
}

/** Clicks in watched editors, through a mouse listener on each editor and all its children: it
    sees a click after the clicked component has tried to take the focus. (Not a global mouse
    listener: with one, JUCE polls the pointer's position ten times a second for as long as the
    editor is open.) */
class ClickWatcher : public juce::MouseListener
{
public:
    void mouseDown (const juce::MouseEvent& e) override
    {
        // Text fields only: a button, say, that takes the focus on a click would take it from
        // the field being typed into.
        auto* clicked = dynamic_cast<juce::TextEditor*> (e.eventComponent);
        if (clicked == nullptr || ! clicked->getWantsKeyboardFocus() || ! clicked->getMouseClickGrabsKeyboardFocus()
            || clicked->hasKeyboardFocus (false))
            return;
        for (auto* editor : editors)
            if (editor == clicked || editor->isParentOf (clicked))
            {
                HostedKeyboardFocus::request (*clicked);
                return;
            }
    }

    juce::Array<juce::Component*> editors;
};

ClickWatcher* watcher = nullptr;
} // namespace

void HostedKeyboardFocus::request (juce::Component& component, std::function<void()> onGiveUp)
{
    retry (&component, std::move (onGiveUp), 0);
}

void HostedKeyboardFocus::watchEditor (juce::Component& editor)
{
    if (watcher == nullptr)
        watcher = new ClickWatcher();
    if (watcher->editors.addIfNotAlreadyThere (&editor))
        editor.addMouseListener (watcher, true);
}

void HostedKeyboardFocus::unwatchEditor (juce::Component& editor)
{
    if (watcher == nullptr)
        return;
    editor.removeMouseListener (watcher);
    watcher->editors.removeFirstMatchingValue (&editor);
    if (watcher->editors.isEmpty())
    {
        delete watcher;
        watcher = nullptr;
    }
}
} // namespace cmn
