#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kvb
{

/** The tooltips of a component and its children, through a juce::TooltipWindow that exists only
    while the pointer is over the component. JUCE's tooltip window polls the pointer eight times
    a second and makes the desktop poll it ten times more, for as long as it lives; an editor
    that nobody points at should cost nothing. Message thread only. */
class HoverTooltipWindow : private juce::MouseListener
{
public:
    /** `configure` runs on each window made (its look, its opacity). With `evenInBackground`
        the tips show while another process holds the keyboard (JUCE shows them only while a
        window of this process does): for an editor embedded in a host, which hands the
        keyboard back to the host whenever no field of it is edited. */
    HoverTooltipWindow (juce::Component& parent, std::function<void (juce::TooltipWindow&)> configure = {},
                        bool evenInBackground = false);
    ~HoverTooltipWindow() override;

    /** The window while the pointer is over the parent, else nullptr. */
    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    juce::Component& parent;
    std::function<void (juce::TooltipWindow&)> configure;
    const bool evenInBackground;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltipWindow)
};

} // namespace kvb
