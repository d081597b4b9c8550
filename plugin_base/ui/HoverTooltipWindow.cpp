#include "plugin_base/ui/HoverTooltipWindow.h"

namespace kvb
{

HoverTooltipWindow::HoverTooltipWindow (juce::Component& p, std::function<void (juce::TooltipWindow&)> c)
    : parent (p), configure (std::move (c))
{
    parent.addMouseListener (this, true);
}

HoverTooltipWindow::~HoverTooltipWindow()
{
    parent.removeMouseListener (this);
    if (window != nullptr)
        window->setLookAndFeel (nullptr);
}

void HoverTooltipWindow::mouseEnter (const juce::MouseEvent&)
{
    if (window != nullptr)
        return;
    window = std::make_unique<juce::TooltipWindow> (&parent);
    if (configure != nullptr)
        configure (*window);
}

void HoverTooltipWindow::mouseExit (const juce::MouseEvent& e)
{
    // Leaving one child for another is no exit; only a pointer outside the parent is.
    if (window == nullptr || parent.getLocalBounds().contains (e.getEventRelativeTo (&parent).getPosition()))
        return;
    window->setLookAndFeel (nullptr);
    window.reset();
}

} // namespace kvb
