#pragma once

#include "framework/look/KvLook.h"
#include "framework/core/UrlLauncher.h"
#include "framework/look/WidePanelButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
/** The content of the about box: logo, product title, rights line, version pill, three link
    buttons to the maker's pages and a line naming the plug-in technology of the running
    wrapper. Everything comes from the app adapter. Message thread only.
*/
class AboutPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 360;
    static constexpr int panelHeight = 420;
    static constexpr int logoSize = 84;
    static constexpr int buttonsTop = 220;
    static constexpr int buttonSlot = 36;
    static constexpr int pillWidth = 64;
    static constexpr int pillHeight = 24;
    /** The maker's community forum. */
    static constexpr const char* communityUrl = "https://www.korvane.com/community/";

    AboutPanel();
    ~AboutPanel() override;

    /** The credit line for a wrapper type (1 VST2, 2 VST3, 3 AU); empty for any other. */
    static juce::String creditTextFor (int wrapperType);

    const juce::String& getCreditText() const noexcept { return creditText; }
    const juce::Image& getScaledLogo() const noexcept { return scaledLogo; }

    /** Opens an address in the browser; the shared launcher unless a test puts another here.
        What it reports other than `started` is said in a message box over the editor. */
    std::function<UrlLauncher::Result (const juce::String&)> openAddress;

    WidePanelButton websiteButton, communityButton, contactButton;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void open (const juce::String& address);

    juce::Image logo;
    juce::Image scaledLogo;
    juce::String creditText;
    std::shared_ptr<KvLook> look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};

} // namespace cmn
