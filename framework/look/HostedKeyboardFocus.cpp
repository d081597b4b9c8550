#include "framework/look/HostedKeyboardFocus.h"

#include "plugin_base/ui/HostWindowFocus.h"

#include <utility>

namespace cmn
{
namespace
{
/** `again`: a look of the watcher's own (a modal poll, a second look after a hand-back), which
    does not renew the number of second looks an event gets. */
void returnKeysToHostSoon (int delayMs = 0, bool again = false);

/** One requested field: gets it the focus, and gets the focus back when JUCE moves it away
    without telling the field. */
class Hold : private juce::TextEditor::Listener, private juce::FocusChangeListener
{
public:
    Hold (juce::TextEditor& f, std::function<void()> giveUp) : field (&f), onGiveUp (std::move (giveUp))
    {
        f.addListener (this);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~Hold() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        if (auto* f = field.getComponent())
            f->removeListener (this);
    }

    bool isHolding() const
    {
        auto* f = field.getComponent();
        return f != nullptr && ! letGo && f->isShowing();
    }

    bool isHolding (const juce::Component& c) const { return isHolding() && field.getComponent() == &c; }

    void attempt (int waitedMs)
    {
        auto* f = field.getComponent();
        if (f == nullptr || letGo)
            return;
        if (f->hasKeyboardFocus (false))
        {
            waiting = false;
            return;
        }
        if (waitedMs >= HostedKeyboardFocus::maxWaitMs || ! f->isShowing())
        {
            waiting = false;
            letGo = true;
            // A copy: the call may delete the field, and a new request this hold.
            if (auto giveUp = onGiveUp)
                giveUp();
            return;
        }
        waiting = true;
        if (auto* peer = f->getPeer(); peer != nullptr && ! peer->isFocused())
            peer->grabFocus();
        f->grabKeyboardFocus();
        if (f->hasKeyboardFocus (false))
        {
            waiting = false;
            return;
        }
        juce::Timer::callAfterDelay (HostedKeyboardFocus::retryMs, [self = juce::WeakReference<Hold> (this), waitedMs]
                                     {
                                         if (auto* h = self.get())
                                             h->attempt (waitedMs + HostedKeyboardFocus::retryMs);
                                     });
    }

private:
    // Told: a click elsewhere, the host's window took the X focus, Escape or Return.
    void textEditorFocusLost (juce::TextEditor&) override
    {
        if (takenByOwnWindowFocus())
        {
            attempt (0);
            return;
        }
        letGo = true;
        returnKeysToHostSoon();
    }

    /** Whether the loss came from the window's own focus arriving: opening the field's window
        asks X for the focus when the host held it, and JUCE hears of that only when X reports it,
        after the field took the keys, and then gives them to the editor itself (the component
        that had them when the window last lost the focus is another). Not a click elsewhere, the
        host taking the focus, or a key that closed the field's window. Soon after the request
        only: X may report the focus more than once (a closing menu raises the window again). */
    bool takenByOwnWindowFocus() const
    {
        auto* f = field.getComponent();
        auto* peer = f != nullptr ? f->getPeer() : nullptr;
        if (peer == nullptr || juce::Time::getCurrentTime() - requestedAt > juce::RelativeTime::milliseconds (windowFocusSettleMs))
            return false;
        return f->isShowing() && peer->isFocused() && juce::Component::getCurrentlyFocusedComponent() == &peer->getComponent()
               && juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime() <= requestedAt;
    }

    static constexpr int windowFocusSettleMs = 1000;
    const juce::Time requestedAt = juce::Time::getCurrentTime();

    void globalFocusChanged (juce::Component* now) override
    {
        auto* f = field.getComponent();
        if (f == nullptr || letGo)
        {
            if (! letGo)
            {
                letGo = true;
                returnKeysToHostSoon();
            }
            return;
        }
        if (now == f || waiting)
            return;
        // A field told that it lost the focus hears so through a message posted when it lost
        // it, before this one: by then the hold has let go, unless JUCE moved the focus silently.
        juce::MessageManager::callAsync ([self = juce::WeakReference<Hold> (this)]
                                         {
                                             auto* h = self.get();
                                             if (h == nullptr || ! h->isHolding() || h->waiting)
                                                 return;
                                             if (auto* f = h->field.getComponent(); f != nullptr && ! f->hasKeyboardFocus (false))
                                                 h->attempt (0);
                                         });
    }

    juce::Component::SafePointer<juce::TextEditor> field;
    std::function<void()> onGiveUp;
    bool letGo = false, waiting = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Hold)
};

// A plain pointer: no destructor at exit, when JUCE's desktop may be gone.
Hold* hold = nullptr;

/** Clicks in watched editors, through a mouse listener on each editor and all its children: it
    sees a click after the clicked component has tried to take the focus. (Not a global mouse
    listener: with one, JUCE polls the pointer's position ten times a second for as long as the
    editor is open.) */
class ClickWatcher : public juce::MouseListener, private juce::FocusChangeListener
{
public:
    ClickWatcher() { juce::Desktop::getInstance().addFocusChangeListener (this); }
    ~ClickWatcher() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        keepControlsUnfocused (e.eventComponent);
        // Text fields only: a button, say, that takes the focus on a click would take it from
        // the field being typed into.
        auto* clicked = dynamic_cast<juce::TextEditor*> (e.eventComponent);
        if (clicked == nullptr || ! clicked->getWantsKeyboardFocus() || ! clicked->getMouseClickGrabsKeyboardFocus()
            || (clicked->hasKeyboardFocus (false) && HostedKeyboardFocus::isHolding()))
            return;
        for (auto* editor : editors)
            if (editor == clicked || editor->isParentOf (clicked))
            {
                HostedKeyboardFocus::request (*clicked);
                return;
            }
    }

    // JUCE's window took the X focus on the press: the host gets it back unless the click
    // opened a field (or a menu, whose keys are ours while it is open).
    void mouseUp (const juce::MouseEvent& e) override
    {
        holdLabelField (e.eventComponent);
        returnKeysToHostSoon();
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override { holdLabelField (e.eventComponent); }

    /** A knob, switch, button or menu box that took the keyboard focus on the click (or handed
        it to a sibling that wants it) gives it to the editor: Return, space or Tab must not
        act on a control while the keys are the host's. */
    void keepControlsUnfocused (juce::Component* clicked)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (clicked == nullptr || focused == nullptr || HostedKeyboardFocus::takesTyping (focused))
            return;
        for (auto* editor : editors)
            if (editor != focused && editor->isParentOf (focused) && (editor == clicked || editor->isParentOf (clicked)))
            {
                if (editor->getWantsKeyboardFocus())
                    editor->grabKeyboardFocus();
                else
                    focused->giveAwayKeyboardFocus();
                return;
            }
    }

    /** A label that opened its field on the click (a number typed into, a name renamed): the
        field is held as a clicked one is. */
    static void holdLabelField (juce::Component* clicked)
    {
        auto* label = dynamic_cast<juce::Label*> (clicked);
        if (label == nullptr && clicked != nullptr)
            label = clicked->findParentComponentOfClass<juce::Label>();
        if (label == nullptr)
            return;
        if (auto* field = label->getCurrentTextEditor(); field != nullptr && (hold == nullptr || ! hold->isHolding (*field)))
            HostedKeyboardFocus::request (*field);
    }

    /** Hands the X focus to the host for each watched editor whose window holds it, unless a
        field of ours is edited; waits while a menu or another modal component is open. */
    void returnKeysToHost()
    {
        pending = false;
        if (HostedKeyboardFocus::isHolding())
            return;
        if (HostedKeyboardFocus::takesTyping (juce::Component::getCurrentlyFocusedComponent()))
            return;
        for (auto* editor : editors)
        {
            auto* peer = editor->getPeer();
            if (peer == nullptr || ! kvb::HostWindowFocus::holdsFocus (peer->getNativeHandle()))
                continue;
            if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
            {
                returnKeysToHostSoon (modalPollMs, true);
                return;
            }
            kvb::HostWindowFocus::giveToHost (peer->getNativeHandle());
        }
        // A closing menu raises the window again, and when that comes right after the hand-back
        // JUCE sees the focus leave and return as one and tells nobody: look again a few times
        // over the next second.
        if (rechecks > 0)
        {
            --rechecks;
            returnKeysToHostSoon (recheckMs, true);
        }
    }

    // The window took the X focus soon after a click of ours: a menu that closed hands it to the
    // window that held the focus before (JUCE raises that one, after its modal callbacks). Later
    // the host may mean to focus the window; the editor does not fight it.
    void globalFocusChanged (juce::Component*) override
    {
        if (juce::Time::getMillisecondCounter() - lastEventMs < followFocusMs)
        {
            rechecks = maxRechecks;
            returnKeysToHostSoon (0, true);
        }
    }

    static constexpr int modalPollMs = 250, recheckMs = 300, maxRechecks = 3;
    static constexpr juce::uint32 followFocusMs = 2000;
    juce::Array<juce::Component*> editors;
    bool pending = false;
    int rechecks = 0;
    juce::uint32 lastEventMs = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ClickWatcher)
};

ClickWatcher* watcher = nullptr;

void returnKeysToHostSoon (int delayMs, bool again)
{
    if (watcher == nullptr)
        return;
    if (! again)
    {
        watcher->rechecks = ClickWatcher::maxRechecks;
        watcher->lastEventMs = juce::Time::getMillisecondCounter();
    }
    if (watcher->pending)
        return;
    watcher->pending = true;
    // After the events queued now: the click's own focus changes, a field opened by it.
    juce::Timer::callAfterDelay (delayMs, [w = juce::WeakReference<ClickWatcher> (watcher)]
                                 {
                                     if (auto* cw = w.get())
                                         cw->returnKeysToHost();
                                 });
}
} // namespace

bool HostedKeyboardFocus::takesTyping (const juce::Component* c)
{
    if (c == nullptr || ! c->isShowing())
        return false;
    // A field, a label that opens one on the keys typed into it, or anything in an open
    // in-editor window (a result list walked with the arrow keys).
    if (dynamic_cast<const juce::TextEditor*> (c) != nullptr)
        return true;
    if (auto* label = dynamic_cast<const juce::Label*> (c); label != nullptr && (label->isEditable() || label->getWantsKeyboardFocus()))
        return true;
    return isInKeyKeepingWindow (c);
}

bool HostedKeyboardFocus::isInKeyKeepingWindow (const juce::Component* c)
{
    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        if (p->getProperties().contains (keepsKeyboardProperty))
            return true;
    return false;
}

void HostedKeyboardFocus::request (juce::TextEditor& field, std::function<void()> onGiveUp)
{
    delete std::exchange (hold, nullptr);
    hold = new Hold (field, std::move (onGiveUp));
    hold->attempt (0);
}

bool HostedKeyboardFocus::isHolding()
{
    return hold != nullptr && hold->isHolding();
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
        delete std::exchange (hold, nullptr);
    }
}
} // namespace cmn
