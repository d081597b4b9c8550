/*
 * Slides a panel in and out over the edge of its parent. showOrHide stores the wanted state,
 * calculateBoundsInParent turns it into bounds, and the desktop animator moves the panel there.
 * The animator's change broadcast then reports the final state and hides a panel that has slid
 * out. A DismissComponent lives in the same parent and covers it while the panel overlaps it, so a
 * click there closes the panel. While the panel is shown it also listens to the whole desktop's
 * mouse, so a drag that starts outside it and enters it becomes a pull-back gesture.
 */
#include "framework/editor/PluginSidePanel.h"

#include "framework/resources/Fonts.h"

namespace cmn
{

PluginSidePanel::DismissComponent::DismissComponent (PluginSidePanel& p) : panel (p)
{
    setOpaque (false);
    // The cover follows the panel's moves, so it can shrink to nothing once the panel has left the
    // parent.
    panel.addComponentListener (this);
}

PluginSidePanel::DismissComponent::~DismissComponent()
{
    panel.removeComponentListener (this);
}

void PluginSidePanel::DismissComponent::updateBounds (bool force)
{
    auto* p = getParentComponent();
    if (p == nullptr)
        return;

    // Example: a hidden left panel at x -250, width 250, does not intersect the parent, so the
    // cover gets empty bounds and catches no clicks.
    const auto panelArea = panel.getBoundsInParent();
    const auto inside = panelArea.getIntersection (p->getLocalBounds());
    if ((inside.getWidth() > 0 && inside.getHeight() > 0) || force)
        setBounds (p->getLocalBounds());
    else
        setBounds ({});
}

void PluginSidePanel::DismissComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (colourArgb));
}

void PluginSidePanel::DismissComponent::mouseDown (const juce::MouseEvent&)
{
    panel.showOrHide (false);
}

//==============================================================================
PluginSidePanel::PluginSidePanel (const juce::String& title)
{
    titleLabel.setText (title, juce::dontSendNotification);
    // Runs once here so the title gets its font, colour and centring before the first show.
    lookAndFeelChanged();

    dismissButton = std::make_unique<DismissButton>();
    dismissButton->setTooltip ("Dismiss");
    dismissButton->setWantsKeyboardFocus (false);
    // Kept on top so a title-bar component added later cannot hide it.
    dismissButton->setAlwaysOnTop (true);
    dismissButton->onClick = [this] { showOrHide (false); };
    addAndMakeVisible (*dismissButton);

    // There is no parent yet, so the overlay is only created here; parentHierarchyChanged adds it
    // to the parent.
    setDismissOverlayEnabled (dismissOverlayEnabled);
    addAndMakeVisible (titleLabel);

    // The animator broadcasts changes, and that is how the panel learns that a slide has ended.
    juce::Desktop::getInstance().getAnimator().addChangeListener (this);

    setOpaque (false);
    setVisible (false);
    setAlwaysOnTop (true);
}

PluginSidePanel::~PluginSidePanel()
{
    // Every listener is removed and the animation cancelled, so nothing calls back into a panel
    // that is being destroyed.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    juce::Desktop::getInstance().getAnimator().removeChangeListener (this);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    if (parent != nullptr)
        parent->removeComponentListener (this);
    dismissOverlay.reset();
    dismissButton.reset();
    contentComponent.reset();
    titleBarComponent.reset();
}

// Example with a parent 200 wide, panelWidth 250 and the panel on the right: shown gives {0, 0,
// 200, h}, clamped to the parent; hidden gives {200, 0, 250, h}, just past the right edge.
juce::Rectangle<int> PluginSidePanel::calculateBoundsInParent (juce::Component& p) const
{
    const auto pw = p.getWidth();
    if (panelShowing)
    {
        const auto w = juce::jmin (pw, panelWidth);
        return { isOnLeft ? 0 : pw - w, 0, w, p.getHeight() };
    }
    return { isOnLeft ? -panelWidth : pw, 0, juce::jmax (0, panelWidth), p.getHeight() };
}

void PluginSidePanel::showOrHide (bool show)
{
    if (parent == nullptr)
        return;

    // This is set before the target is computed, because calculateBoundsInParent reads it.
    panelShowing = show;
    watchDesktopMouse (show);
    const auto target = calculateBoundsInParent (*parent);

    // The slide takes slideMs (250 ms), starting at full speed and easing to a stop.
    if (animate)
        juce::Desktop::getInstance().getAnimator().animateComponent (this, target, 1.0f, slideMs, true, 1.0, 0.0);
    else
        setBounds (target);

    if (show)
    {
        if (! isVisible())
        {
            setVisible (true);
            // Focus is taken only when the panel is actually on screen, so that Escape reaches
            // keyPressed.
            if (isShowing())
                grabKeyboardFocus();
        }
        // The cover is forced over the parent, because at this moment the panel still sits outside
        // it.
        if (dismissOverlay != nullptr)
            dismissOverlay->updateBounds (true);
    }
}

void PluginSidePanel::watchDesktopMouse (bool shouldWatch)
{
    // Drags from outside the panel close it, so the panel hears the whole desktop's mouse, but
    // only while shown: a global mouse listener makes JUCE poll the pointer ten times a second.
    if (shouldWatch == watchingDesktopMouse)
        return;
    watchingDesktopMouse = shouldWatch;
    if (shouldWatch)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void PluginSidePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The animator broadcasts for every component it moves, so nothing happens until this panel's
    // slide is over.
    if (juce::Desktop::getInstance().getAnimator().isAnimating (this))
        return;
    if (onPanelShowHide)
        onPanelShowHide (panelShowing);
    // A hide becomes invisible only here, after the slide out has finished.
    if (isVisible() && ! panelShowing)
        setVisible (false);
}

void PluginSidePanel::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // After the parent is resized, a shown panel keeps to its edge and a hidden one stays just
    // outside it.
    if (&component == parent && wasResized)
        setBounds (calculateBoundsInParent (*parent));
}

void PluginSidePanel::moved()
{
    if (onPanelMove)
        onPanelMove();
}

void PluginSidePanel::setContent (juce::Component* content)
{
    if (content == contentComponent.get())
        return;
    // The panel takes ownership and deletes any previous content. The early return above stops it
    // from deleting the very component it is handed.
    contentComponent.setOwned (content);
    if (content != nullptr)
        addAndMakeVisible (content);
    resized();
}

void PluginSidePanel::setTitleBarComponent (juce::Component* component)
{
    if (component != titleBarComponent.get())
    {
        titleBarComponent.setOwned (component);
        if (component != nullptr)
        {
            addAndMakeVisible (component);
            // The dismiss button is kept above the new title bar.
            dismissButton->toFront (false);
        }
        resized();
    }
    showDismissButton = true;
}

void PluginSidePanel::setDismissOverlayEnabled (bool enable)
{
    dismissOverlayEnabled = enable;
    if (! enable)
    {
        dismissOverlay.reset();
        return;
    }

    // A new cover replaces any earlier one, which is deleted.
    dismissOverlay = std::make_unique<DismissComponent> (*this);
    dismissOverlay->setAlwaysOnTop (true);
    if (parent != nullptr)
    {
        parent->addAndMakeVisible (*dismissOverlay);
        // The panel is raised above the cover, so clicks on the panel do not reach the cover.
        toFront (true);
    }
}

void PluginSidePanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto strip = juce::jmin (w, shadowWidth);
    // Example with width 250 and shadowWidth 15 on the left: the shadow takes x 235 to 250 and the
    // body takes x 0 to 235.
    shadowArea = isOnLeft ? juce::Rectangle<int> (w - strip, 0, strip, h) : juce::Rectangle<int> (0, 0, strip, h);
    const auto x0 = isOnLeft ? 0 : strip;
    const auto bw = w - strip;

    const auto th = juce::jmin (titleBarHeight, h);
    // The margin is 0 for a 30-pixel title bar and grows only for taller ones, up to 4 at a height
    // of 38.
    const auto m = juce::jmin (4, juce::jmax (0, (th - 30) / 2));
    const bool dismissShown = showDismissButton && dismissButton != nullptr;
    if (dismissShown)
        dismissButton->setBounds (x0 + bw - m - 28, m + 2, 26, 26);

    if (titleBarComponent != nullptr)
        titleBarComponent->setBounds (x0, 0, bw, th);
    else
        titleLabel.setBounds (x0, 0, juce::jmax (0, bw - (dismissShown ? m + 30 : 0)), th);

    if (contentComponent != nullptr)
        contentComponent->setBounds (x0, th, bw, h - th);
}

void PluginSidePanel::paint (juce::Graphics& g)
{
    if (! shadowArea.isEmpty())
    {
        const auto base = findColour (juce::SidePanel::shadowBaseColour);
        // The gradient fades from 70% alpha at the body's edge to transparent at the outer edge.
        // The strip is then clipped out, so the body fill does not cover it.
        const auto inner = isOnLeft ? shadowArea.getX() : shadowArea.getRight();
        const auto outer = isOnLeft ? shadowArea.getRight() : shadowArea.getX();
        g.setGradientFill (juce::ColourGradient (base.withAlpha (0.7f), (float) inner, 0.0f,
                                                 base.withAlpha (0.0f), (float) outer, 0.0f, false));
        g.fillRect (shadowArea);
        g.excludeClipRegion (shadowArea);
    }
    g.fillAll (juce::Colour (bodyArgb));
}

void PluginSidePanel::lookAndFeelChanged()
{
    auto font = juce::Font (18.0f);
    // Without a current Fonts object, the title keeps a plain 18-point font.
    if (auto* fonts = Fonts::getCurrent())
        font = fonts->getBoldFont().withHeight (18.0f);
    titleLabel.setFont (font);
    titleLabel.setColour (juce::Label::textColourId, findColour (juce::SidePanel::titleTextColour));
    if (titleLabel.getJustificationType() != juce::Justification::centred)
    {
        titleLabel.setJustificationType (juce::Justification::centred);
        titleLabel.repaint();
    }
}

bool PluginSidePanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        // The close runs later, and the SafePointer skips it if the panel has been deleted by
        // then. The handler returns false, so the key still goes on to other handlers.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginSidePanel> (this)]
                                         {
                                             if (safe != nullptr)
                                                 safe->showOrHide (false);
                                         });
    }
    return false;
}

void PluginSidePanel::mouseDrag (const juce::MouseEvent& e)
{
    if (shouldResize)
    {
        // Parent coordinates match startingBounds; screen coordinates are used only when there is
        // no parent.
        const auto pos = parent != nullptr ? e.getEventRelativeTo (parent).getPosition()
                                           : e.getScreenPosition();
        auto bounds = getBounds();
        if (isOnLeft)
        {
            // Example for a left panel at 0 to 250 with the pointer at x 100: the panel moves 150
            // to the left, to x -150. Negative amounts are clamped, so the panel cannot be pulled
            // further in.
            amountMoved = startingBounds.getRight() - pos.x;
            bounds.setX (startingBounds.getX() - juce::jmax (amountMoved, 0));
        }
        else
        {
            amountMoved = pos.x - startingBounds.getX();
            bounds.setX (startingBounds.getX() + juce::jmax (amountMoved, 0));
        }
        setBounds (bounds);
        return;
    }

    if (panelShowing)
    {
        // Down outside the panel, now inside it: the drag closes the panel by pulling it back.
        const auto local = e.getEventRelativeTo (this).getPosition();
        const auto downLocal = getLocalPoint (nullptr, e.getMouseDownScreenPosition());
        if (getLocalBounds().contains (local) && ! getLocalBounds().contains (downLocal))
        {
            shouldResize = true;
            startingBounds = getBounds();
        }
    }
}

void PluginSidePanel::mouseUp (const juce::MouseEvent&)
{
    if (! shouldResize)
        return;
    // Example with panelWidth 250: moving it 130 closes the panel, while moving it 100 slides it
    // back in.
    showOrHide (amountMoved < panelWidth / 2);
    amountMoved = 0;
    shouldResize = false;
}

void PluginSidePanel::parentHierarchyChanged()
{
    auto* newParent = getParentComponent();
    if (newParent == parent)
        return;

    // The component listener and the cover move from the old parent to the new one. toFront keeps
    // the panel above the cover that was just added.
    if (parent != nullptr)
    {
        parent->removeComponentListener (this);
        if (dismissOverlay != nullptr)
            parent->removeChildComponent (dismissOverlay.get());
    }
    parent = newParent;
    if (parent != nullptr)
    {
        parent->addComponentListener (this);
        if (dismissOverlay != nullptr)
            parent->addAndMakeVisible (*dismissOverlay);
        toFront (true);
    }
}

std::unique_ptr<juce::AccessibilityHandler> PluginSidePanel::createAccessibilityHandler()
{
    // Screen readers see the panel as a group.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

} // namespace cmn
