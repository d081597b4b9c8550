/*
 * Implements an in-editor floating window, its drag constrainer and its dimming overlay. The base
 * class joins its owner. show() then moves the window into the owner's nearest
 * AudioProcessorEditor (inside a full-cover overlay when modal), sizes it from the content,
 * centres it and makes it visible. The window listens to its owner, so a change in the owner's
 * parent chain retries the move into an editor. Drags and parent resizes both go through one
 * constrainer whose maximum is the parent's size.
 */
#include "framework/dialogs/FloatingWindow.h"

#include "framework/look/HostedKeyboardFocus.h"

namespace cmn
{
void FloatingWindowConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                             const juce::Rectangle<int>& limits, bool, bool, bool, bool)
{
    // Each size is clamped to the range from min to max, with max raised to min when it is
    // smaller. Example: min 1 x 1, max 400 x 300, requested 500 x 200 gives 400 x 200.
    bounds.setSize (juce::jlimit (getMinimumWidth(), juce::jmax (getMinimumWidth(), getMaximumWidth()), bounds.getWidth()),
                    juce::jlimit (getMinimumHeight(), juce::jmax (getMinimumHeight(), getMaximumHeight()), bounds.getHeight()));

    // Crossing the left or top limit restores the previous coordinate instead of clamping, so the
    // drag simply stops there. Past the right or bottom limit, the window is set flush with that
    // limit.
    if (bounds.getX() < limits.getX())
        bounds.setX (previous.getX());
    if (bounds.getY() < limits.getY())
        bounds.setY (previous.getY());
    if (bounds.getRight() > limits.getRight())
        bounds.setX (limits.getRight() - bounds.getWidth());
    if (bounds.getBottom() > limits.getBottom())
        bounds.setY (limits.getBottom() - bounds.getHeight());
}

FloatingWindowOverlay::FloatingWindowOverlay()
{
    setAlwaysOnTop (true);
    getProperties().set (floatingWindowProperty, true);
}

void FloatingWindowOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (colour));
}

// Sized on joining a parent too: a parent that never changes size afterwards would otherwise
// leave the overlay, and the window inside it, at 0 x 0.
void FloatingWindowOverlay::fillParent()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

FloatingWindowBase::FloatingWindowBase (juce::Component* ownerComponent, juce::Component& content, bool modal)
    : owner (ownerComponent), contentRef (content)
{
    getProperties().set (floatingWindowProperty, true);
    // Its list or field keeps the keys in a host's window while it is open.
    getProperties().set (HostedKeyboardFocus::keepsKeyboardProperty, true);
    // Without an owner the window gets no close button, no parent and no listener.
    if (owner == nullptr)
        return;

    if (hasCloseButton)
    {
        closeButton = std::make_unique<DismissButton>();
        // Closing only hides the window; visibilityChanged hides the overlay along with it.
        closeButton->onClick = [this] { setVisible (false); };
        closeButton->setAlwaysOnTop (true);
        addAndMakeVisible (*closeButton);
    }

    owner->addChildComponent (this);
    owner->removeComponentListener (this);
    owner->addComponentListener (this);

    if (modal)
        overlay = std::make_unique<FloatingWindowOverlay>();
}

FloatingWindowBase::~FloatingWindowBase()
{
    if (owner != nullptr)
        owner->removeComponentListener (this);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    overlay.reset();
    closeButton.reset();
}

juce::Point<int> FloatingWindowBase::sizeFor (juce::Point<int> contentSize) noexcept
{
    // Adds the border on both sides plus the margin, and the title bar on top. Example: content
    // 300 x 200 gives 300 + 12 + 24 = 336 wide and 22 + 200 + 12 + 24 = 258 high.
    return { contentSize.x + 2 * border + margin, titleHeight + contentSize.y + 2 * border + margin };
}

void FloatingWindowBase::applySizeRule()
{
    // Recorded so that childBoundsChanged can tell a real content resize from a mere move.
    lastContentSize = { contentRef.getWidth(), contentRef.getHeight() };
    const auto size = sizeFor ({ contentRef.getWidth(), contentRef.getHeight() });
    setSize (size.x, size.y);
}

void FloatingWindowBase::show()
{
    joinOwnerEditor();
    applySizeRule();
    if (auto* parent = getParentComponent())
    {
        setCentrePosition (parent->getLocalBounds().getCentre());
        // Clamped to 0 so that a window larger than its parent keeps its top-left corner and title
        // bar inside the parent.
        setTopLeftPosition (juce::jmax (0, getX()), juce::jmax (0, getY()));
        // An editor smaller than the window (a small or scaled-down editor) gets it squeezed in.
        parentSizeChanged();
    }
    // Visible first: a hidden component cannot take the keyboard focus that toFront hands to
    // the content's first field.
    setVisible (true);
    if (overlay != nullptr)
        overlay->setVisible (true);
    toFront (true);
}

void FloatingWindowBase::joinOwnerEditor()
{
    auto isEditor = [] (juce::Component* c) { return dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr; };
    // Already in an editor, either directly or through the overlay: there is nothing to move.
    if (isEditor (getParentComponent()) || (overlay != nullptr && isEditor (overlay->getParentComponent())))
        return;

    if (owner != nullptr)
        if (auto* editor = owner->findParentComponentOfClass<juce::AudioProcessorEditor>())
        {
            if (auto* parent = getParentComponent())
                parent->removeChildComponent (this);
            if (overlay != nullptr)
            {
                // A modal window lives inside its overlay, and the overlay lives inside the
                // editor, so the overlay dims the whole editor behind the window.
                overlay->addChildComponent (this);
                editor->addChildComponent (*overlay);
                overlay->setVisible (isVisible());
            }
            else
            {
                editor->addChildComponent (this);
            }
        }

    parentSizeChanged();
}

void FloatingWindowBase::componentParentHierarchyChanged (juce::Component&)
{
    // Called when the owner's parent chain changes, for example when the owner is placed into an
    // editor after this window was made.
    joinOwnerEditor();
}

void FloatingWindowBase::parentSizeChanged()
{
    auto* parent = getParentComponent();
    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
        return;
    // Example: a 300 x 200 parent caps the window at 300 x 200 and reapplies the edge rules to the
    // current bounds, so a larger window is squeezed in.
    constrainer.setMinimumSize (1, 1);
    constrainer.setMaximumSize (juce::jmax (1, parent->getWidth()), juce::jmax (1, parent->getHeight()));
    constrainer.setBoundsForComponent (this, getBounds(), false, false, false, false);
}

void FloatingWindowBase::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void FloatingWindowBase::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, &constrainer);
}

void FloatingWindowBase::visibilityChanged()
{
    if (overlay != nullptr)
        overlay->setVisible (isVisible());
}

void FloatingWindowBase::lookAndFeelChanged()
{
    contentRef.lookAndFeelChanged();
}

void FloatingWindowBase::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight(), b = border;
    // With border 6 the shadow shape starts 10 in and measures w - 20 by h - 20, so it lies 4
    // inside the frame on each side.
    const auto inset = (float) (2 * (b - 1));
    juce::Path shadow;
    shadow.addRoundedRectangle (inset, inset, (float) juce::jmax (0, w - 4 * (b - 1)), (float) juce::jmax (0, h - 4 * (b - 1)), 12.0f);
    const auto name = contentRef.getName().toStdString();
    // The frame holds the shadow's shape.
    const auto background = findColour (ColourKeys::sidebarBackground);
    StackShadow::drawShadow (fnv1aId (name), g, shadow, juce::Colour (0x99000000), 2 * b, { 0, 1 }, background.isOpaque());

    const auto frame = juce::Rectangle<float> ((float) b, (float) b, (float) juce::jmax (0, w - 2 * b), (float) juce::jmax (0, h - 2 * b));
    g.setColour (background);
    g.fillRoundedRectangle (frame, 12.0f);
    g.setColour (findColour (ColourKeys::popupMenuOutline));
    g.drawRoundedRectangle (frame, 12.0f, 1.0f);

    drawTextSized (g, contentRef.getName(),
                   juce::Rectangle<float> ((float) b, (float) b, (float) (w - 2 * b), (float) juce::jmin (h - 2 * b, titleHeight)),
                   findColour (ColourKeys::panelText), 15.0f, juce::Justification::centred);
}

void FloatingWindowBase::resized()
{
    const int top = juce::jmin (getHeight(), titleHeight);
    // The content is centred across the width and within the area below the title. Example: height
    // 258 gives centre y 22 + 236 / 2 = 140.
    contentRef.setCentrePosition (getWidth() / 2, top + (getHeight() - top) / 2);
    if (closeButton != nullptr)
        closeButton->setBounds (getWidth() - 35, 8, 28, 28);
}

// Only a change of the content's size resizes the window: centring the content moves it too,
// and a window the editor has squeezed must not grow back from that.
void FloatingWindowBase::childBoundsChanged (juce::Component* child)
{
    if (child != &contentRef || juce::Point<int> (contentRef.getWidth(), contentRef.getHeight()) == lastContentSize)
        return;
    applySizeRule();
}

} // namespace cmn
