/*
 * Makes a juce::TooltipWindow when the pointer enters the parent or any of its children, and
 * deletes it when the pointer leaves the parent's bounds. With `evenInBackground` it makes the
 * subclass below, whose getTipFor drops JUCE's check that this process holds the keyboard.
 */
#include "plugin_base/ui/HoverTooltipWindow.h"

namespace kvb
{
namespace
{
/** JUCE's tips without its check that this process holds the keyboard. */
class BackgroundTooltipWindow : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;

    juce::String getTipFor (juce::Component& c) override
    {
        // No tip while a button is held or a modal component blocks `c`; an empty string means no
        // tip is shown.
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || c.isCurrentlyBlockedByAnotherModalComponent())
            return {};
        auto* client = dynamic_cast<juce::TooltipClient*> (&c);
        return client != nullptr ? client->getTooltip() : juce::String();
    }
};
} // namespace

HoverTooltipWindow::HoverTooltipWindow (juce::Component& p, std::function<void (juce::TooltipWindow&)> c, bool background)
    : parent (p), configure (std::move (c)), evenInBackground (background)
{
    // The true flag passes on enters and exits of nested children as well, so hovering any child
    // counts.
    parent.addMouseListener (this, true);
}

HoverTooltipWindow::~HoverTooltipWindow()
{
    parent.removeMouseListener (this);
    // The look that `configure` may have set is cleared before the window is deleted.
    if (window != nullptr)
        window->setLookAndFeel (nullptr);
}

void HoverTooltipWindow::mouseEnter (const juce::MouseEvent&)
{
    // An enter from one child to another keeps the window that already exists.
    if (window != nullptr)
        return;
    if (evenInBackground)
        window = std::make_unique<BackgroundTooltipWindow> (&parent);
    else
        window = std::make_unique<juce::TooltipWindow> (&parent);
    if (configure != nullptr)
        configure (*window);
}

void HoverTooltipWindow::mouseExit (const juce::MouseEvent& e)
{
    // Leaving one child for another is no exit; only a pointer outside the parent is.
    if (window == nullptr || parent.getLocalBounds().contains (e.getEventRelativeTo (&parent).getPosition()))
        return;
    // Clearing the look first, then deleting the window, ends its polling until the next enter.
    window->setLookAndFeel (nullptr);
    window.reset();
}

} // namespace kvb
