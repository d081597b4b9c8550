#pragma once

#include "framework/core/UrlLauncher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
class PluginEditor;

/** A compact about box: logo, product title, version with the plug-in format, an optional
    extra component, the maker's line and a "Website" link, stacked from top to bottom.
    Message thread only.
*/
class PluginAboutBox : public juce::Component
{
public:
    static constexpr int inset = 20;
    static constexpr int logoSize = 120;
    static constexpr int titleHeight = 70;
    static constexpr int extraHeight = 50;
    static constexpr int makerGap = 20;
    static constexpr int makerHeight = 24;
    static constexpr int linkHeight = 30;
    static constexpr const char* makerLine = "Korvane, 2026";

    /** The editor names the plug-in format and gives its menu logo; extra (owned, may be null)
        goes below the version line. */
    explicit PluginAboutBox (PluginEditor& editor, juce::Component* extra = nullptr);
    ~PluginAboutBox() override;

    /** Where paint puts each part, for a box of this size. */
    struct Layout
    {
        juce::Rectangle<int> logo; ///< empty when there is no logo
        juce::Rectangle<int> title;
        float titleFontHeight = 0.0f;
        juce::Rectangle<int> version;
        float versionFontHeight = 0.0f;
        juce::Rectangle<int> extra;
        juce::Rectangle<int> maker;
        float makerFontHeight = 0.0f;
    };
    Layout getLayout() const;

    /** "ver. 1.0.0" with "(format)" appended inside a plug-in host. */
    juce::String getVersionLine() const;

    /** Opens an address in the browser; the shared launcher unless a test puts another here. */
    /** What it reports other than `started` is said in a message box over the editor. */
    std::function<UrlLauncher::Result (const juce::String&)> openAddress;

    juce::HyperlinkButton& getLinkButton() noexcept { return linkButton; }
    const juce::Image& getLogo() const noexcept { return logo; }
    juce::Component* getExtraComponent() const noexcept { return extraComponent.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    PluginEditor* editor;
    juce::Image logo;
    juce::HyperlinkButton linkButton;
    std::unique_ptr<juce::Component> extraComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAboutBox)
};

} // namespace cmn
