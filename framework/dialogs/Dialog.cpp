/*
 * Shows one content component centred over its owner on a dimmed backdrop, and lasts until it is
 * deleted. The constructor takes ownership of the content and enlarges an owner that is too small.
 * In the standalone host it also disables the top-level window's close, minimise and maximise
 * buttons, and the destructor restores the owner size and those buttons. Every user close (Escape,
 * a press on the backdrop, the close button) goes through closeAsync, which posts the result
 * callback and then the deletion to the message loop. In the standalone host a press within the
 * content's vertical band drags the top-level window.
 */
#include "framework/dialogs/Dialog.h"

#include "framework/core/IAppAdapter.h"
#include "framework/resources/Themes.h"

namespace cmn
{
namespace
{
constexpr int standaloneWrapperType = 6;
}

Dialog::Dialog (juce::Component& ownerIn, std::unique_ptr<juce::Component> contentIn, bool withCloseButton)
    : owner (&ownerIn), content (std::move (contentIn))
{
    jassert (content != nullptr);
    contentWidth = content->getWidth();
    contentHeight = content->getHeight();
    setWantsKeyboardFocus (true);

    // The owner grows only in a dimension that is too short, and its old size is kept for the
    // destructor. Example: owner 400 x 300, content 380 x 200, slack 50: 400 < 430, so the owner
    // becomes 430 x 300, and 400 x 300 is restored later.
    if (ownerIn.getWidth() < contentWidth + ownerSlack || ownerIn.getHeight() < contentHeight + ownerSlack)
    {
        savedOwnerWidth = ownerIn.getWidth();
        savedOwnerHeight = ownerIn.getHeight();
        ownerIn.setSize (juce::jmax (savedOwnerWidth, contentWidth + ownerSlack),
                         juce::jmax (savedOwnerHeight, contentHeight + ownerSlack));
    }

    addAndMakeVisible (*content);
    if (withCloseButton)
    {
        closeButton = std::make_unique<DismissButton>();
        closeButton->setWantsKeyboardFocus (false);
        // Result 0; the owner is brought to the front with focus before the close is posted.
        closeButton->onClick = [this] {
            if (owner != nullptr)
                owner->toFront (true);
            closeAsync (this, 0);
        };
        addAndMakeVisible (*closeButton);
    }

    ownerIn.addAndMakeVisible (this);
    setBounds (ownerIn.getLocalBounds());
    // Runs after the dialog joins the owner, because it finds the window through this dialog's
    // top-level component.
    enableWindowButtons (false);
    grabKeyboardFocus();
}

Dialog::~Dialog()
{
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();

    // Restored only when the constructor enlarged the owner; saved sizes of zero mean it did not.
    if (owner != nullptr && savedOwnerWidth > 0 && savedOwnerHeight > 0)
        owner->setSize (savedOwnerWidth, savedOwnerHeight);

    enableWindowButtons (true);

    sharedObject.reset();
    onResult = nullptr;
    closeButton.reset();
    content.reset();
}

bool Dialog::isStandalone()
{
    return IAppAdapter::getInstance()->wrapperType.load() == standaloneWrapperType;
}

void Dialog::enableWindowButtons (bool enabled)
{
    if (! isStandalone())
        return;
    if (auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent()))
        for (auto* button : { window->getCloseButton(), window->getMinimiseButton(), window->getMaximiseButton() })
            if (button != nullptr)
                button->setEnabled (enabled);
}

bool Dialog::closeAsync (Dialog* dialog, int result)
{
    // The SafePointer skips a dialog that was deleted before the post runs, and it is checked
    // again after onResult.
    return juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Dialog> (dialog), result] {
        if (safe == nullptr)
            return;
        if (safe->onResult)
            safe->onResult (result);
        // The callback may have deleted the dialog itself.
        if (safe != nullptr)
            delete safe.getComponent();
    });
}

void Dialog::closeChildDialogs (juce::Component& component)
{
    // A copy, because removing a dialog while iterating the live child list would shift that list.
    const auto children = component.getChildren();
    for (auto* child : children)
    {
        if (auto* dialog = dynamic_cast<Dialog*> (child))
        {
            component.removeChildComponent (dialog);
            delete dialog;
        }
        else
        {
            closeChildDialogs (*child);
        }
    }
}

//==============================================================================
void Dialog::mouseDown (const juce::MouseEvent& e)
{
    if (content == nullptr)
        return;
    const auto y = e.getEventRelativeTo (content.get()).getPosition().y;
    // Only presses in the content's rows, across the dialog's full width, start a window drag, and
    // only in the standalone host.
    if (y >= 0 && y < content->getHeight() && isStandalone() && owner != nullptr)
    {
        if (auto* window = owner->getTopLevelComponent())
        {
            dragger.startDraggingComponent (window, e.getEventRelativeTo (window));
            dragging = true;
            return;
        }
    }
    // The outside-press test works in dialog coordinates, which are the coordinates of the
    // content's bounds.
    if (! content->getBounds().contains (e.getPosition()) && ! keepOpenOnOutsideClick)
        closeAsync (this, 0);
}

void Dialog::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging && owner != nullptr)
        if (auto* window = owner->getTopLevelComponent())
            dragger.dragComponent (window, e.getEventRelativeTo (window), nullptr);
}

void Dialog::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a plain Escape closes; with Shift, Ctrl or Alt held, the key is returned unhandled for
    // other components.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown())
    {
        closeAsync (this, 0);
        return true;
    }
    return false;
}

void Dialog::paint (juce::Graphics& g)
{
    const auto backdrop = getLocalBounds().reduced (juce::jmax (0, margin)).toFloat();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (backdrop, cornerSize);

    if (content == nullptr)
        return;
    const auto card = content->getBounds().toFloat();
    g.setColour (findColour (ColourKeys::dialogBackground));
    g.fillRoundedRectangle (card, cornerSize);
    g.setColour (findColour (ColourKeys::popupMenuOutline));
    g.drawRoundedRectangle (card, cornerSize, 1.0f);
}

void Dialog::resized()
{
    if (content != nullptr)
    {
        // The content is forced back to its constructor-time size on every layout, then centred.
        content->setSize (contentWidth, contentHeight);
        content->setCentrePosition (getWidth() / 2, getHeight() / 2);
    }
    if (closeButton != nullptr && content != nullptr)
        closeButton->setBounds (content->getRight() - 35, content->getY() + 8, closeButtonSize, closeButtonSize);
}

void Dialog::parentSizeChanged()
{
    if (auto* p = getParentComponent())
        setBounds (p->getLocalBounds());
}

} // namespace cmn
