/*
 * Implements a modal dialog that covers its whole parent and shows one owned content component.
 * The content sits on an optional dim layer, inside a rounded panel with a cached shadow. show()
 * wraps a new dialog in a modal callback and enters modal state. Closing is always posted as a
 * command message, which exits the modal state and hides the dialog, while releaseFromParent
 * detaches the dialog and frees the content exactly once. layoutContent scales an oversized
 * content down with a transform and places it, then rebuilds the frame, the shadow cache, the
 * dismiss button and the panel path. The message-box helpers build a MessageBox whose buttons
 * report a result id to a callback.
 */
#include "framework/dialogs/FullClientDialog.h"

#include "framework/dialogs/AboutPanel.h"
#include "framework/resources/Fonts.h"
#include "framework/core/IAppAdapter.h"
#include "framework/core/IDialogHost.h"
#include "framework/dialogs/IDraggableComponent.h"
#include "framework/resources/IconGlyphs.h"
#include "framework/dialogs/SettingsDialog.h"
#include "framework/look/ShadowStack.h"
#include "framework/resources/Themes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace cmn
{
FullClientDialog::FullClientDialog (juce::Component& parentIn, const juce::String& title, juce::Component* contentIn,
                                    bool closableIn, bool armedIn, float overlayOpacityIn)
    : parent (&parentIn), content (contentIn), overlayOpacity (overlayOpacityIn), closable (closableIn),
      armed (armedIn)
{
    jassert (content != nullptr);
    setName (title);

    // An armed dialog starts disarmed and arms after armDelayMs. Until then, outside clicks and
    // Escape only bring the modal components to the front.
    if (armed)
    {
        // A click meant for the editor just before the dialog appeared must not close it.
        armed = false;
        // The SafePointer skips the arming if the dialog is gone by then.
        juce::Timer::callAfterDelay (armDelayMs, [safe = juce::Component::SafePointer<FullClientDialog> (this)] {
            if (safe != nullptr)
                safe->armed = true;
        });
    }

    setOpaque (false);
    parentIn.addChildComponent (this);

    if (closable)
    {
        dismissButton = std::make_unique<DismissButton>();
        dismissButton->setTooltip ("Dismiss");
        dismissButton->setWantsKeyboardFocus (false);
        dismissButton->setAlwaysOnTop (true);
        dismissButton->onClick = [this] { postClose (this); };
        addAndMakeVisible (*dismissButton);
    }

    // The parent is not enlarged for a large content: in a plug-in the host's window would have
    // to grow with it. The content is shown smaller instead (layoutContent).
    addAndMakeVisible (*content);
    // Covers the whole parent, so every click around the content reaches this dialog.
    setBounds (parentIn.getLocalBounds());
    layoutContent (true);

    setAlwaysOnTop (true);
    setVisible (true);
    content->grabKeyboardFocus();
    content->repaint();
}

FullClientDialog::~FullClientDialog()
{
    releaseFromParent();
}

void FullClientDialog::releaseFromParent()
{
    // Runs once only, because both the destructor and endModalComponentsIn call it.
    if (released)
        return;
    released = true;

    setVisible (false);
    // A parent deleted meanwhile is not touched.
    if (auto* parentNow = parent.getComponent())
        parentNow->removeChildComponent (this);

    // Drops the content now, while the dialog itself may wait for the modal manager to delete it;
    // layout and paint both check for a null content.
    shadowImage = {};
    dismissButton.reset();
    content.reset();
}

//==============================================================================
FullClientDialog* FullClientDialog::findDialogOn (const juce::Component& parentComponent)
{
    // Released dialogs are skipped, since they are only waiting to be deleted.
    for (auto* child : parentComponent.getChildren())
        if (auto* dialog = dynamic_cast<FullClientDialog*> (child))
            if (! dialog->released)
                return dialog;
    return nullptr;
}

juce::Component::SafePointer<FullClientDialog> FullClientDialog::show (juce::Component* parentComponent,
                                                                       const juce::String& title,
                                                                       juce::Component* newContent, bool closable,
                                                                       bool armed, float overlayOpacity)
{
    // A null content shows nothing. With a null parent, the content (which this call owns) is
    // deleted.
    if (newContent == nullptr)
        return {};
    if (parentComponent == nullptr)
    {
        delete newContent;
        return {};
    }

    // A dialog already on this parent keeps its dim layer, and this one draws none, so the two do
    // not darken the parent twice.
    if (findDialogOn (*parentComponent) != nullptr)
        overlayOpacity = 0.0f;

    auto* callback = new Callback (*parentComponent, title, newContent, closable, armed, overlayOpacity);
    auto& dialog = callback->dialog;
    newContent->setVisible (true);
    dialog.setVisible (true);
    newContent->grabKeyboardFocus();
    dialog.setBounds (0, 0, parentComponent->getWidth(), parentComponent->getHeight());
    // The callback owns the dialog: the manager deletes it, and the dialog with it.
    dialog.enterModalState (true, callback, false);
    // Returned as a SafePointer because the manager may delete the dialog at any later point.
    return &dialog;
}

void FullClientDialog::postClose (juce::Component* dialog)
{
    // Posted, so the close happens after the calling handler has returned.
    if (dialog != nullptr)
        dialog->postCommandMessage (closeCommandId);
}

void FullClientDialog::postClose (const juce::Component::SafePointer<FullClientDialog>& dialog)
{
    postClose (dialog.getComponent());
}

void FullClientDialog::closeEnclosing (juce::Component* component)
{
    if (component == nullptr)
        return;
    // An enclosing DialogWindow is ended at once with result 0; only a FullClientDialog gets the
    // posted close.
    if (auto* window = component->findParentComponentOfClass<juce::DialogWindow>())
    {
        window->exitModalState (0);
        return;
    }
    if (auto* dialog = component->findParentComponentOfClass<FullClientDialog>())
        postClose (dialog);
}

void FullClientDialog::endModalComponentsIn (juce::Component& editor)
{
    auto& manager = *juce::ModalComponentManager::getInstance();

    // SafePointers are collected first, because exiting one modal state can delete components and
    // change the manager's list while it is being walked.
    juce::Array<juce::Component::SafePointer<juce::Component>> inside;
    for (int i = 0; i < manager.getNumModalComponents(); ++i)
        if (auto* modal = manager.getModalComponent (i))
            if (editor.isParentOf (modal))
                inside.add (modal);

    // Closed dialogs wait for the manager to delete them; their contents go now as well.
    for (auto* child : editor.getChildren())
        if (auto* dialog = dynamic_cast<FullClientDialog*> (child))
            if (! inside.contains (dialog))
                inside.add (dialog);

    for (auto& modal : inside)
    {
        if (auto* dialog = dynamic_cast<FullClientDialog*> (modal.getComponent()))
            dialog->releaseFromParent();
        // A component deleted by an earlier exit is skipped through its null SafePointer.
        if (modal != nullptr && modal->isCurrentlyModal (false))
            modal->exitModalState (0);
    }
}

//==============================================================================
void FullClientDialog::handleCommandMessage (int commandId)
{
    if (commandId != closeCommandId)
        return;
    // Leaving modal state hands the dialog back to the manager; hiding keeps it out of view until
    // it is deleted.
    exitModalState (0);
    setVisible (false);
}

void FullClientDialog::resized()
{
    const auto size = getLocalBounds();
    // Only a real size change recentres the content, so a resize to the same bounds keeps a
    // position the user dragged to.
    const bool recentre = size != ownSize;
    ownSize = size;
    layoutContent (recentre);
}

void FullClientDialog::childBoundsChanged (juce::Component* child)
{
    // A content that changes its own size is laid out again without recentring, unless its scale
    // changes.
    if (child != nullptr && child == content.get())
        layoutContent (false);
}

void FullClientDialog::parentSizeChanged()
{
    if (auto* p = getParentComponent())
        setBounds (p->getLocalBounds());
}

juce::Rectangle<int> FullClientDialog::getContentArea() const
{
    // getBoundsInParent includes the transform, so for a scaled content this is the scaled area
    // actually shown.
    return content != nullptr ? content->getBoundsInParent() : juce::Rectangle<int>();
}

void FullClientDialog::placeContent (juce::Point<int> position)
{
    if (content == nullptr)
        return;
    const int shownWidth = juce::jmax (0, (int) std::ceil ((float) content->getWidth() * contentScale));
    const int shownHeight = juce::jmax (0, (int) std::ceil ((float) content->getHeight() * contentScale));
    const auto keep = [] (int p, int shown, int room)
    {
        // keep clamps one axis: the position may not pass room - shown, nor fall below least,
        // which is the smaller of frameMargin and half the spare room. Example: room 400, shown
        // 300: p = 150 becomes 100, flush right, and a negative p becomes least. A content larger
        // than the room has least 0 and sits at 0.
        const int least = juce::jmin (frameMargin, juce::jmax (0, (room - shown) / 2));
        return juce::jmax (least, juce::jmin (p, room - shown));
    };
    const juce::Point<int> at (keep (position.x, shownWidth, getWidth()), keep (position.y, shownHeight, getHeight()));

    // A scaled content sits at the origin and is moved by its transform, so that the area it
    // shows in starts exactly at `at`.
    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    // With layingOut set just above, the childBoundsChanged call that moving the content causes
    // makes layoutContent return at once.
    if (contentScale < 1.0f)
    {
        content->setTopLeftPosition (0, 0);
        content->setTransform (juce::AffineTransform::scale (contentScale).translated ((float) at.x, (float) at.y));
    }
    else
    {
        content->setTransform ({});
        content->setTopLeftPosition (at);
    }
}

void FullClientDialog::layoutContent (bool recentre)
{
    if (content == nullptr || layingOut)
        return;

    // Example: room 600 x 400 after fitMargin and content 800 x 300 give scale = min(1, 0.75,
    // 1.33) = 0.75, shown as 600 x 225. A content that fits keeps scale 1.
    const auto room = getLocalBounds().reduced (fitMargin);
    const int w = content->getWidth(), h = content->getHeight();
    const auto wasScale = contentScale;
    contentScale = 1.0f;
    if (w > 0 && h > 0 && ! room.isEmpty())
        contentScale = juce::jmin (1.0f, (float) room.getWidth() / (float) w, (float) room.getHeight() / (float) h);

    const auto previous = getContentArea();
    juce::Point<int> position = previous.getPosition();
    // A change of scale also recentres, because the old position was set for a different shown
    // size.
    if (recentre || ! juce::approximatelyEqual (wasScale, contentScale))
    {
        const int shownWidth = (int) std::ceil ((float) w * contentScale);
        const int shownHeight = (int) std::ceil ((float) h * contentScale);
        position = getLocalBounds().getCentre() - juce::Point<int> (shownWidth / 2, shownHeight / 2);
    }
    placeContent (position);

    const auto bounds = getContentArea();
    const auto newFrame = bounds.expanded (frameMargin);
    // The shadow image is rebuilt only when the frame's size changes; a frame that only moved
    // reuses it at the new position.
    if (newFrame.getWidth() != frameArea.getWidth() || newFrame.getHeight() != frameArea.getHeight())
        shadowImage = {};
    frameArea = newFrame;

    if (dismissButton != nullptr)
    {
        // The button sits at the content's top-right corner. Along a side shorter than the button,
        // it is centred on the content instead.
        const int x = bounds.getWidth() >= dismissButtonSize ? bounds.getRight() - dismissButtonSize
                                                             : bounds.getX() + (bounds.getWidth() - dismissButtonSize) / 2;
        const int y = bounds.getHeight() >= dismissButtonSize ? bounds.getY()
                                                              : bounds.getY() + (bounds.getHeight() - dismissButtonSize) / 2;
        dismissButton->setBounds (x, y, dismissButtonSize, dismissButtonSize);
    }

    panelPath.clear();
    panelPath.setUsingNonZeroWinding (true);
    // The panel extends 4.5 beyond the content on every side.
    panelPath.addRoundedRectangle (bounds.toFloat().expanded (4.5f), panelCorner);
    repaint();
}

void FullClientDialog::paint (juce::Graphics& g)
{
    if (overlayOpacity > 0.0f)
    {
        // Example: opacity 0.5 gives alpha roundToInt(127.5) = 128, and 1 or more gives 255.
        const auto alpha = overlayOpacity >= 1.0f ? 255 : juce::roundToInt (overlayOpacity * 255.0f);
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) alpha));
    }

    if (content == nullptr)
        return;

    if (! shadowImage.isValid() && ! frameArea.isEmpty())
    {
        shadowImage = juce::Image (juce::Image::ARGB, frameArea.getWidth(), frameArea.getHeight(), true);
        juce::Graphics sg (shadowImage);
        juce::Path shape;
        // The shadow's shape is inset 10 on every side within the cached image.
        shape.addRoundedRectangle (juce::Rectangle<float> (10.0f, 10.0f, (float) frameArea.getWidth() - 20.0f,
                                                           (float) frameArea.getHeight() - 20.0f),
                                   12.0f);
        ShadowStack shadow ({ ShadowParameters { juce::Colours::black.withAlpha ((juce::uint8) 128), 10, { 0, 2 } } });
        shadow.render (sg, shape);
    }
    if (shadowImage.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (shadowImage, frameArea.getX(), frameArea.getY());

    g.setColour (findColour (ColourKeys::dialogBackground));
    g.fillPath (panelPath);
    g.setColour (findColour (ColourKeys::popupMenuOutline));
    g.strokePath (panelPath, juce::PathStrokeType (1.0f));
}

//==============================================================================
void FullClientDialog::closeOrBringToFront()
{
    // Only an armed, closable dialog closes on an outside click, Escape or blocked input;
    // otherwise the modal components are raised.
    if (closable && armed)
        postClose (this);
    else
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
}

void FullClientDialog::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.getEventRelativeTo (this).getPosition();
    // A press within the frame area that reaches the dialog starts moving the content rather than
    // closing.
    if (content != nullptr && frameArea.contains (at))
    {
        dragging = true;
        dragStartMouse = at;
        dragStartContent = getContentArea().getPosition();
        return;
    }
    closeOrBringToFront();
}

void FullClientDialog::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || content == nullptr)
        return;
    // The whole content stays inside the dialog.
    placeContent (dragStartContent + e.getEventRelativeTo (this).getPosition() - dragStartMouse);
    // Running layout again without recentring keeps the new position and moves the frame, shadow,
    // button and panel path with it.
    layoutContent (false);
}

void FullClientDialog::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void FullClientDialog::mouseExit (const juce::MouseEvent&)
{
    dragging = false;
}

bool FullClientDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    closeOrBringToFront();
    return true;
}

void FullClientDialog::inputAttemptWhenModal()
{
    closeOrBringToFront();
}

bool FullClientDialog::canModalEventBeSentToComponent (const juce::Component* target)
{
    // IDialogHost targets get events only while this dialog can be closed, whereas alert windows
    // and IDraggableComponent targets always get them.
    if (closable && armed && dynamic_cast<const IDialogHost*> (target) != nullptr)
        return true;
    return dynamic_cast<const juce::AlertWindow*> (target) != nullptr
        || dynamic_cast<const IDraggableComponent*> (target) != nullptr;
}

//==============================================================================
namespace
{
void showBox (juce::Component* parent, const juce::String& message, const FullClientDialog::ButtonList& buttons,
              const juce::String& glyph, juce::ModalComponentManager::Callback* callback, bool armed)
{
    // Owned at once, so the callback is deleted without being called when there is no parent.
    std::unique_ptr<juce::ModalComponentManager::Callback> owned (callback);
    if (parent == nullptr)
        return;
    auto box = std::make_unique<FullClientDialog::MessageBox> (message, buttons, glyph);
    box->setCallback (owned.release());
    // The dialog is titled with the adapter's product title and drawn with half-strength dimming.
    FullClientDialog::show (parent, IAppAdapter::getInstance()->getProductTitle(), box.release(), true, armed, 0.5f);
}
} // namespace

void FullClientDialog::showMessage (juce::Component* parentComponent, const juce::String& message,
                                    juce::ModalComponentManager::Callback* callback, const juce::String& buttonText)
{
    showBox (parentComponent, message, { { buttonText, 1 } }, glyph::info, callback, false);
}

void FullClientDialog::showArmedMessage (juce::Component* parentComponent, const juce::String& message,
                                         const juce::String& buttonText)
{
    // Armed and without a callback, so its button only closes the dialog.
    showBox (parentComponent, message, { { buttonText, 1 } }, glyph::warning, nullptr, true);
}

void FullClientDialog::showOkCancel (juce::Component* parentComponent, const juce::String& message,
                                     juce::ModalComponentManager::Callback* callback, const juce::String& okText)
{
    // OK reports 1 and Cancel reports 0.
    showBox (parentComponent, message, { { okText, 1 }, { "Cancel", 0 } }, glyph::question, callback, false);
}

void FullClientDialog::showMessageBox (juce::Component* parentComponent, const juce::String& message,
                                       const ButtonList& buttons, juce::ModalComponentManager::Callback* callback)
{
    showBox (parentComponent, message, buttons, glyph::info, callback, true);
}

void FullClientDialog::showAboutPanel (juce::Component* component)
{
    if (component != nullptr)
        show (component, "About", new AboutPanel(), true, true, 0.5f);
}

void FullClientDialog::showSettingsDialog (juce::Component* component)
{
    // Only a component that is an IDialogHost can open settings, and the dialog goes on that
    // host's editor.
    if (auto* host = dynamic_cast<IDialogHost*> (component))
    {
        auto& editor = host->getDialogHostEditor();
        show (&editor, IAppAdapter::getInstance()->getProductTitle(), new SettingsDialog (editor), true, true, 0.5f);
    }
}

//==============================================================================
FullClientDialog::MessageBox::MessageBox (const juce::String& message, const ButtonList& buttonList,
                                          const juce::String& glyphIn)
    : glyph (glyphIn), look (KvLook::getInstance())
{
    setLookAndFeel (look.get());

    juce::AttributedString text;
    text.setJustification (juce::Justification::centredTop);
    text.setWordWrap (juce::AttributedString::byWord);
    const auto font = look->getFonts().getBoldFont().withHeight (textHeight);
    text.append (message, font, look->findColour (ColourKeys::panelText));
    textLayout.createLayout (text, textWidth);
    // What a screen reader reads out, and what a test can check.
    setDescription (message);

    const auto background = look->findColour (ColourKeys::dialogBackground);
    // Added in reverse, while resized stacks buttons from the bottom up, so the list's first
    // button ends up on top. Example: for OK and Cancel, OK sits above Cancel.
    for (auto it = buttonList.rbegin(); it != buttonList.rend(); ++it)
    {
        auto* button = buttons.add (new MsgTextButton (it->first, it->second));
        button->setColour (juce::TextButton::buttonColourId, background.contrasting (0.05f));
        button->setColour (juce::TextButton::buttonOnColourId, background.contrasting (0.1f));
        button->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        button->onClick = [this, button] {
            // Posted: the click closes the dialog, which deletes this box.
            juce::MessageManager::callAsync ([safeBox = juce::Component::SafePointer<MessageBox> (this),
                                              safeButton = juce::Component::SafePointer<MsgTextButton> (button)] {
                // A box or button deleted before the post runs is skipped.
                if (safeBox != nullptr && safeButton != nullptr)
                    safeBox->buttonClicked (*safeButton);
            });
        };
        addAndMakeVisible (button);
    }

    // The height is the text's laid-out height plus 160, plus 34 more for each button.
    setSize (boxWidth, (int) textLayout.getHeight() + 160 + 34 * buttons.size());
}

FullClientDialog::MessageBox::~MessageBox()
{
    // A box closed by other means reports nothing: the callback goes uncalled.
    callback.reset();
    // The buttons are deleted before the look-and-feel is detached.
    buttons.clear();
    setLookAndFeel (nullptr);
}

void FullClientDialog::MessageBox::buttonClicked (MsgTextButton& button)
{
    auto* dialog = findParentComponentOfClass<FullClientDialog>();
    if (dialog == nullptr)
        return;
    // The close is posted, so the dialog still exists while the callback runs.
    FullClientDialog::postClose (dialog);

    // Taken out first: the callback may close or delete what holds this box.
    if (auto taken = std::move (callback))
        taken->modalStateFinished (button.resultId);
}

void FullClientDialog::MessageBox::resized()
{
    auto area = getLocalBounds().reduced (padding);
    area.removeFromTop (glyphRowHeight);
    area.removeFromTop (glyphGap);
    for (auto* button : buttons)
    {
        // Each button and gap is capped by the height left, so a short box never produces negative
        // sizes.
        button->setBounds (area.removeFromBottom (juce::jmin (buttonHeight, area.getHeight())));
        area.removeFromBottom (juce::jmin (buttonGap, area.getHeight()));
    }
    // Whatever remains between the glyph row and the buttons holds the text.
    textArea = area.toFloat();
}

void FullClientDialog::MessageBox::paint (juce::Graphics& g)
{
    const auto colour = findColour (ColourKeys::panelText);
    // The glyph is drawn in a top strip at most 90 tall.
    drawIconGlyph (g, glyph, { 0, 0, getWidth(), juce::jmin (getHeight(), 90) }, colour, (int) glyphHeight);
    textLayout.draw (g, textArea);
}

} // namespace cmn
