/*
 * Draws a status-bar button with an optional icon glyph and value text over a rounded hover
 * background. On release it opens a popup whose content comes from createPopup, launched against
 * the owner component. Value text can be refreshed from any thread: an async update calls
 * computeValueText on the message thread. The nested selectors are popup contents. One is a
 * horizontal slider attached to a float parameter with undo; the other is a row of radio-grouped
 * text buttons for a choice or bool parameter that follows host changes asynchronously.
 * SelectorPopup stacks items with optional titles, and finishItems must run after the last addItem
 * to size it.
 */
#include "framework/controls/StatusBarButton.h"

#include "framework/core/Fnv1a.h"
#include "framework/resources/Fonts.h"
#include "framework/audio/PluginProcessor.h"
#include "framework/resources/Themes.h"
#include "plugin_base/params/FloatParameter.h"

namespace cmn
{
namespace
{
constexpr float hoverCornerSize = 5.0f;
constexpr float highlightBrightening = 0.8f;
// Every choice selector's buttons share this id; JUCE radio groups act only among children of the
// same parent.
const int selectorRadioGroup = fnv1aId ("selector");
} // namespace

StatusBarButton::StatusBarButton (juce::Component& ownerToUse, const juce::String& tooltip) : owner (ownerToUse)
{
    if (tooltip.isNotEmpty())
        setTooltip (tooltip);
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

StatusBarButton::~StatusBarButton()
{
    // Pending updates are cancelled so handleAsyncUpdate cannot run on a destroyed button; any
    // open popup is closed.
    cancelPendingUpdate();
    launcher.close();
}

void StatusBarButton::setIconGlyph (const juce::String& glyph)
{
    iconGlyph = glyph;
    repaint();
}

void StatusBarButton::setValueText (const juce::String& text)
{
    valueText = text;
    repaint();
}

void StatusBarButton::setValueTextAsync() noexcept
{
    // Can be called off the message thread; repeated triggers merge into one handleAsyncUpdate.
    triggerAsyncUpdate();
}

void StatusBarButton::handleAsyncUpdate()
{
    setValueText (computeValueText());
}

bool StatusBarButton::isHighlighted() const
{
    // Stays highlighted while its popup is open, even when the mouse is not over it.
    return isMouseOver (false) || launcher.isOpen();
}

void StatusBarButton::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const bool highlighted = isHighlighted();
    if (highlighted)
    {
        g.setColour (findColour (ColourKeys::toolbarHover));
        // Inset 3 px horizontally and 4 px vertically; jmax keeps small sizes from going negative.
        g.fillRoundedRectangle (juce::Rectangle<int> (3, 4, juce::jmax (w - 6, 0), juce::jmax (h - 8, 0)).toFloat(),
                                hoverCornerSize);
    }

    auto colour = findColour (ColourKeys::toolbarText);
    if (highlighted)
        colour = colour.brighter (highlightBrightening);

    auto textArea = getLocalBounds();
    if (iconGlyph.isNotEmpty())
    {
        // The glyph takes a fixed-width box on the left, or the whole width when the button is
        // narrower; the text gets the rest.
        const auto glyphBox = textArea.removeFromLeft (juce::jmin (w, glyphBoxWidth));
        drawIconGlyph (g, iconGlyph, glyphBox, colour, (int) glyphHeight);
    }
    if (valueText.isNotEmpty())
        drawTextStyled (g, valueText, textArea, colour, 1, 0.9f, textHeight, juce::Justification::centredLeft);
}

void StatusBarButton::mouseDown (const juce::MouseEvent& e)
{
    // A left press clears the flag that openPopup sets, so its release opens a popup. Otherwise
    // mouseUp consumes a set flag once and returns.
    if (e.mods.isLeftButtonDown())
        popupLaunched = false;
}

void StatusBarButton::mouseUp (const juce::MouseEvent&)
{
    if (popupLaunched)
    {
        popupLaunched = false;
        return;
    }
    openPopup();
}

void StatusBarButton::openPopup()
{
    auto content = createPopup();
    // Null content means nothing is launched, flagged or repainted.
    if (content == nullptr)
        return;
    // The screen bounds are converted into the owner's coordinates; the popup is launched against
    // that area.
    const auto area = owner.getLocalArea (nullptr, getScreenBounds());
    launcher.launch (std::move (content), area, owner);
    popupLaunched = true;
    repaint();
}

//==============================================================================
StatusBarButton::ParameterFloatSelector::ParameterFloatSelector (juce::Component& ownerToUse, PluginProcessor& processor,
                                                                 const juce::String& parameterId)
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox), owner (ownerToUse)
{
    // JUCE's own value popup shows while dragging and hovering, is hosted on the owner, and hides
    // 2000 ms after use.
    setPopupDisplayEnabled (true, true, &owner, 2000);
    // A click does not jump the value; dragging moves it relative to where it was.
    setSliderSnapsToMousePosition (false);
    // Only a kvb::FloatParameter is attached; any other type or a missing id leaves the slider
    // unattached.
    if (auto* p = dynamic_cast<kvb::FloatParameter*> (processor.getParameterTree().getParameter (parameterId)))
    {
        setName (p->getName (100));
        // Set before the attachment exists; the attachment then keeps the slider in sync with the
        // parameter.
        setValue (p->getModulatedValue(), juce::sendNotificationAsync);
        // The parameter's default is normalised, so it is converted into the slider's units for
        // the return value.
        const auto defaultValue = p->convertFrom0to1 (p->getDefaultValue());
        // Alt-click returns to the default as well: JUCE's single-click modifier.
        setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
        // Edits are recorded in the processor's undo manager.
        attachment = std::make_unique<juce::SliderParameterAttachment> (*p, *this, &processor.getUndoManager());
    }
    setSize (defaultWidth, defaultHeight);
}

StatusBarButton::ParameterFloatSelector::~ParameterFloatSelector() = default;

juce::Rectangle<float> StatusBarButton::ParameterFloatSelector::getThumbBounds()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto thumbHeight = 0.7f * h;
    const auto thumbWidth = thumbHeight - 12.0f;
    const auto p = (float) valueToProportionOfLength (getValue());
    // The thumb centre travels the width minus an inset on each side; at p 0.5 it sits at w/2
    // whatever the inset. With h 30, the thumb is 21 high and 9 wide.
    const auto centreX = (float) inset + (w - 2.0f * (float) inset) * p;
    return { centreX - thumbWidth * 0.5f, (h - thumbHeight) * 0.5f, thumbWidth, thumbHeight };
}

void StatusBarButton::ParameterFloatSelector::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto m = (float) getHeight() * 0.5f;
    const auto outline = findColour (ColourKeys::outline);
    // Three 1 px rows (outline, darker, brighter) form a groove around the middle, 16 px in from
    // each end.
    const juce::Colour grooveColours[] = { outline, outline.darker (0.4f), outline.brighter (0.4f) };
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (grooveColours[i]);
        g.fillRect (juce::Rectangle<float> (16.0f, m - 1.0f + (float) i, juce::jmax (0.0f, w - 32.0f), 1.0f));
    }

    const auto thumb = getThumbBounds();
    auto colour = findColour (ColourKeys::levelMeterThumb);
    // Darkened only when the pointer is over the thumb itself; the mouse handlers repaint so this
    // follows the pointer.
    if (isMouseOver (false) && thumb.contains (getMouseXYRelative().toFloat()))
        colour = colour.darker (0.3f);
    // Alpha 204 of 255, about 80 % opaque.
    g.setColour (colour.withAlpha ((juce::uint8) 204));
    g.fillRoundedRectangle (thumb, 2.5f);
}

void StatusBarButton::ParameterFloatSelector::resized()
{
    juce::Slider::resized();
    if (getWidth() > 0)
        setMouseDragSensitivity (juce::jmax (1, getWidth() - 2 * inset));
}

void StatusBarButton::ParameterFloatSelector::mouseDown (const juce::MouseEvent& e)
{
    repaint();
    // Only left presses start a drag; other buttons just repaint.
    if (e.mods.isLeftButtonDown())
        juce::Slider::mouseDown (e);
}

void StatusBarButton::ParameterFloatSelector::mouseMove (const juce::MouseEvent& e)
{
    repaint();
    juce::Slider::mouseMove (e);
}

void StatusBarButton::ParameterFloatSelector::mouseUp (const juce::MouseEvent& e)
{
    repaint();
    juce::Slider::mouseUp (e);
}

//==============================================================================
juce::Font StatusBarButton::ParameterChoiceSelector::ButtonsLnF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text is 60 % of the button height, capped at 14, so a 20 px button gets 12.
    return getFonts().getSemiBoldFont().withHeight (juce::jmin (0.6f * (float) buttonHeight, 14.0f));
}

StatusBarButton::ParameterChoiceSelector::ParameterChoiceSelector (juce::Component& ownerToUse, PluginProcessor& processor,
                                                                   const juce::String& parameterId)
    : ParameterChoiceSelector (ownerToUse, processor.getParameterTree().getParameter (parameterId))
{
}

StatusBarButton::ParameterChoiceSelector::ParameterChoiceSelector (juce::Component& ownerToUse,
                                                                   juce::RangedAudioParameter* found)
    : buttonsLnF (std::make_unique<ButtonsLnF>()), owner (ownerToUse)
{
    // A choice parameter gets one button per choice, with the current one on, and a bool parameter
    // gets one button named after itself. Any other type, or null, gets no buttons and no
    // listener.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (found))
    {
        parameter = choice;
        const int current = choice->getIndex();
        for (int k = 0; k < choice->choices.size(); ++k)
            addButton (choice->choices[k], k == current, [choice, k]
                       {
                           choice->beginChangeGesture();
                           // The index is normalised first, e.g. index 2 of 5 choices gives 0.5;
                           // the gesture makes it one edit for the host.
                           choice->setValueNotifyingHost (choice->convertTo0to1 ((float) k));
                           choice->endChangeGesture();
                       });
        setName (choice->getName (100));
    }
    else if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (found))
    {
        parameter = toggle;
        addButton (toggle->getName (100), toggle->get(), [toggle]
                   {
                       toggle->beginChangeGesture();
                       // Each click flips the current state.
                       toggle->setValueNotifyingHost (toggle->get() ? 0.0f : 1.0f);
                       toggle->endChangeGesture();
                   });
    }

    if (parameter != nullptr)
        parameter->addListener (this);
    setSize (defaultWidth, defaultHeight);
}

StatusBarButton::ParameterChoiceSelector::~ParameterChoiceSelector()
{
    if (parameter != nullptr)
        parameter->removeListener (this);
    // The listener is removed before cancelling, so no new update can be queued after the cancel.
    // Buttons drop the shared look before it is destroyed.
    cancelPendingUpdate();
    for (auto& b : buttons)
        b->setLookAndFeel (nullptr);
    buttons.clear();
}

void StatusBarButton::ParameterChoiceSelector::addButton (const juce::String& text, bool on, std::function<void()> click)
{
    auto b = std::make_unique<juce::TextButton> (text);
    b->setToggleState (on, juce::dontSendNotification);
    // With a shared group, turning one button on turns the others in this selector off.
    b->setRadioGroupId (selectorRadioGroup, juce::dontSendNotification);
    b->onClick = std::move (click);
    b->setLookAndFeel (buttonsLnF.get());
    const auto background = buttonsLnF->findColour (ColourKeys::popupMenuBackground);
    b->setColour (juce::TextButton::textColourOffId, buttonsLnF->findColour (ColourKeys::popupMenuText));
    b->setColour (juce::TextButton::textColourOnId, buttonsLnF->findColour (ColourKeys::toolbarActiveText));
    // Both fills are slight contrasts of the popup background; the on state contrasts a little
    // more.
    b->setColour (juce::TextButton::buttonColourId, background.contrasting (0.04f));
    b->setColour (juce::TextButton::buttonOnColourId, background.contrasting (0.075f));
    b->setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    addAndMakeVisible (*b);
    buttons.push_back (std::move (b));

    // Connected edges: the first on its right, the last on its left, the middle ones on both.
    const int n = (int) buttons.size();
    // Recomputed for every button on each add, because the previous last button becomes a middle
    // one. A lone button is connected on its right.
    for (int k = 0; k < n; ++k)
    {
        int flags = 0;
        if (k == 0)
            flags = juce::Button::ConnectedOnRight;
        else if (k == n - 1)
            flags = juce::Button::ConnectedOnLeft;
        else
            flags = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;
        buttons[(size_t) k]->setConnectedEdges (flags);
    }
}

void StatusBarButton::ParameterChoiceSelector::resized()
{
    const int n = (int) buttons.size();
    if (n == 0)
        return;
    // The width is split evenly and any remainder is left empty on the right. Example: width 106
    // with inset 3 and 3 buttons gives 100 to split, 33 each, and 1 px unused.
    int remaining = juce::jmax (getWidth() - 2 * buttonInset, 0);
    const int w = remaining / n;
    int x = buttonInset;
    for (auto& b : buttons)
    {
        const int bw = juce::jmin (remaining, w);
        b->setBounds (x, buttonInset, bw, juce::jmax (getHeight() - 2 * buttonInset, 0));
        x += bw;
        remaining -= bw;
    }
}

void StatusBarButton::ParameterChoiceSelector::parameterValueChanged (int, float)
{
    // Any thread: the buttons change on the message thread, from the parameter's value then.
    triggerAsyncUpdate();
}

void StatusBarButton::ParameterChoiceSelector::handleAsyncUpdate()
{
    // A choice sets each button from the index; a bool turns its button on when the normalised
    // value is above 0.5.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        const int index = choice->getIndex();
        for (size_t k = 0; k < buttons.size(); ++k)
            buttons[k]->setToggleState ((int) k == index, juce::dontSendNotification);
    }
    else if (parameter != nullptr && ! buttons.empty())
    {
        buttons.front()->setToggleState (static_cast<juce::AudioProcessorParameter*> (parameter)->getValue() > 0.5f,
                                         juce::dontSendNotification);
    }
    // onChange lets the holder react once the buttons show the new value.
    if (onChange)
        onChange();
}

//==============================================================================
StatusBarButton::SelectorPopup::SelectorPopup (juce::Component& ownerToUse, int width)
    : owner (ownerToUse), popupWidth (width)
{
}

StatusBarButton::SelectorPopup::~SelectorPopup()
{
    // Runs onClose on destruction if it has not run already.
    callOnClose();
}

void StatusBarButton::SelectorPopup::callOnClose()
{
    // exchange clears onClose before the call, so it runs at most once even if the call leads back
    // here.
    if (auto f = std::exchange (onClose, nullptr))
        f();
}

void StatusBarButton::SelectorPopup::addItem (juce::Component& item)
{
    addAndMakeVisible (item);
    items.push_back (&item);
}

void StatusBarButton::SelectorPopup::finishItems()
{
    // Two margins, plus for each item its title row when it is named, its height, and one margin;
    // e.g. a named item 30 high adds titleHeight + 30 + margin.
    fullHeight = 2 * margin;
    for (auto* item : items)
        fullHeight += (item->getName().isNotEmpty() ? titleHeight : 0) + item->getHeight() + margin;
    setSize (popupWidth, fullHeight);
}

void StatusBarButton::SelectorPopup::resized()
{
    const int w = getWidth();
    int y = margin;
    // A 2048 px budget limits the stack; titles, items and gaps are clipped to what is left of it.
    int budget = 2048;
    for (size_t i = 0; i < items.size(); ++i)
    {
        auto* item = items[i];
        if (item->getName().isNotEmpty())
        {
            const int title = juce::jmin (budget, titleHeight);
            y += title;
            budget -= title;
        }
        const int h = item->getHeight();
        item->setBounds (margin, y, juce::jmax (w - 2 * margin, 0), juce::jmin (budget, h));
        // The gap after an item shrinks once the budget runs short.
        const int step = h + juce::jmin (budget - h, margin);
        y += step;
        budget -= step;
        // Called with each item's index and the y just past that item and its gap.
        itemPlaced ((int) i, y);
    }
}

void StatusBarButton::SelectorPopup::paint (juce::Graphics& g)
{
    const int w = getWidth();
    int s = 0;
    for (auto* item : items)
    {
        if (item->getName().isNotEmpty())
        {
            // A named item's title is drawn centred, bold at 15 px, in a titleHeight row above its
            // separator.
            drawTextInRectF (g, item->getName(), 0, s, w, titleHeight, findColour (ColourKeys::popupMenuText),
                             Fonts::styleBold, 15.0f, juce::Justification::centred);
            s += titleHeight;
        }
        g.setColour (findColour (ColourKeys::outline));
        // The separator runs from x 4 to x w - 8 at the running y.
        g.drawHorizontalLine (s, 4.0f, (float) (w - 8));
        // The running y moves down by the item's height plus one margin.
        s += item->getHeight() + margin;
    }
}

} // namespace cmn
