/*
 * Builds and draws the about box from the app adapter. The constructor loads the logo, picks the
 * credit line from the wrapper type and wires each link button to open(). open() goes through the
 * replaceable openAddress and reports any failure in a message box over the editor. resized()
 * stacks the three buttons from buttonsTop in slots of buttonSlot. paint() draws the text, version
 * pill, logo and credit line at fixed positions, then a shadow under the button group taken from
 * the buttons' current bounds, so the shadow follows whatever resized last laid out.
 */
#include "framework/dialogs/AboutPanel.h"

#include "framework/resources/BinResManager.h"
#include "framework/core/Fnv1a.h"
#include "framework/resources/Fonts.h"
#include "framework/dialogs/FullClientDialog.h"
#include "framework/core/IAppAdapter.h"
#include "framework/resources/IconGlyphs.h"
#include "framework/resources/ImageResizer.h"
#include "framework/look/StackShadow.h"
#include "framework/resources/Themes.h"
#include "framework/core/UrlLauncher.h"

namespace cmn
{
AboutPanel::AboutPanel()
    : websiteButton (glyph::externalLink, 13, ColourKeys::panelText),
      communityButton (glyph::externalLink, 13, ColourKeys::panelText),
      contactButton (glyph::externalLink, 13, ColourKeys::panelText), look (KvLook::getInstance())
{
    auto* adapter = IAppAdapter::getInstance();
    logo = loadResourceImage (adapter->getLogoResourceId());
    creditText = creditTextFor (adapter->wrapperType.load());
    // This is the default opener. A test may replace it after construction, and open() treats an
    // empty one as cannotStart.
    openAddress = [] (const juce::String& address) { return UrlLauncher::openWebPage (address); };

    // The panel itself lets clicks pass through, while its child buttons still take them.
    setInterceptsMouseClicks (false, true);
    setLookAndFeel (look.get());

    websiteButton.setButtonText ("Website");
    communityButton.setButtonText ("Community");
    contactButton.setButtonText ("Contact Us");
    // The connected edges join the three buttons into one column: top, middle and bottom.
    websiteButton.setConnectedEdges (juce::Button::ConnectedOnBottom);
    communityButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    contactButton.setConnectedEdges (juce::Button::ConnectedOnTop);

    // Each click asks the adapter again rather than using a cached address; toString (false)
    // leaves out the URL's GET parameters.
    websiteButton.onClick = [this] { open (IAppAdapter::getInstance()->getWebsiteUrl().toString (false)); };
    communityButton.onClick = [this] { open (communityUrl); };
    contactButton.onClick = [this] { open (IAppAdapter::getInstance()->getContactUrl()); };

    for (auto* button : { &websiteButton, &communityButton, &contactButton })
        addAndMakeVisible (button);

    setSize (panelWidth, panelHeight);
}

AboutPanel::~AboutPanel()
{
    scaledLogo = {};
    logo = {};
    // This must happen before the look member is released after this body, or the panel would
    // still point at a look-and-feel it may have been the last owner of.
    setLookAndFeel (nullptr);
}

void AboutPanel::open (const juce::String& address)
{
    const auto result = openAddress != nullptr ? openAddress (address) : UrlLauncher::Result::cannotStart;
    if (result == UrlLauncher::Result::started)
        return;
    // Over the editor that shows the about dialog, as the update dialog reports its failures.
    auto* dialog = findParentComponentOfClass<FullClientDialog>();
    // When the panel sits in a FullClientDialog, the box goes on that dialog's parent, so it
    // appears over the editor and not inside the about dialog.
    auto* parent = dialog != nullptr ? dialog->getParentComponent() : getParentComponent();
    FullClientDialog::showMessage (parent, UrlLauncher::describeFailure (result));
}

juce::String AboutPanel::creditTextFor (int wrapperType)
{
    switch (wrapperType)
    {
        case 1: return "VST Plugin Technology by Steinberg";
        case 2: return "VST3 Plugin Technology by Steinberg";
        case 3: return "AU Plugin Technology by Apple";
        default: return {};
    }
}

void AboutPanel::resized()
{
    int top = buttonsTop;
    // At the panel's height of 420, remaining is 190, so each button gets a full 36 slot at tops
    // 220, 256 and 292. A shorter panel shrinks the last slots, down to zero height.
    int remaining = juce::jmax (0, getHeight() - 230);
    const int width = juce::jmax (0, getWidth() - 40);
    for (auto* button : { &websiteButton, &communityButton, &contactButton })
    {
        const int slot = juce::jmin (remaining, buttonSlot);
        // Each button reaches one pixel above and below its slot, so neighbouring buttons overlap
        // on their shared edge.
        button->setBounds (20, top - 1, width, slot + 2);
        top += slot;
        remaining -= slot;
    }
}

void AboutPanel::paint (juce::Graphics& g)
{
    auto* adapter = IAppAdapter::getInstance();
    const int w = getWidth(), h = getHeight();
    const auto text = findColour (ColourKeys::panelText);

    g.setColour (findColour (ColourKeys::dialogBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    drawTextInRect (g, adapter->getProductTitle(), 0, 100, w, 30, text, Fonts::styleBold, 30,
                    juce::Justification::centred);
    drawTextStyled (g, adapter->getRightsNotice(), { 0, 132, w, 30 }, text, 1, 0.0f, 16.0f,
                    juce::Justification::centred);

    const int pillX = (w - pillWidth) / 2;
    // Centres the pill in the 32 pixels below the rights line: at height 420 its top is 162 + (32
    // - 24) / 2 = 166.
    const int pillY = 162 + (juce::jmin (juce::jmax (0, h - 162), 32) - pillHeight) / 2;
    const auto pill = findColour (ColourKeys::toolbarActiveText);
    g.setColour (pill);
    g.fillRoundedRectangle (juce::Rectangle<int> (pillX, pillY, pillWidth, pillHeight).toFloat(), 12.0f);
    drawTextInRect (g, "v" + adapter->getVersionString(), pillX, pillY, pillWidth, pillHeight, pill.contrasting (1.0f),
                    Fonts::styleSemiBold, 16, juce::Justification::centred);

    if (logo.isValid())
    {
        // The scaled copy is made once and then reused on later paints.
        if (! scaledLogo.isValid() || scaledLogo.getWidth() != logoSize || scaledLogo.getHeight() != logoSize)
            scaledLogo = resizeImageHighQuality (logo, logoSize, logoSize);
        // Centred in the top 120 pixels: for a 360 by 420 panel, the box sits at 138, 18.
        const juce::Rectangle<float> box ((float) ((w - logoSize) / 2), (float) ((juce::jmin (h, 120) - logoSize) / 2),
                                          (float) logoSize, (float) logoSize);
        g.drawImage (scaledLogo, box, juce::RectanglePlacement::stretchToFit);
    }

    if (creditText.isNotEmpty())
    {
        // A band of 20 pixels at the bottom, inset 10 at the sides and 4 at its top and bottom.
        const int band = juce::jmin (h, 20);
        drawTextStyled (g, creditText, { 10, h - band + 4, juce::jmax (0, w - 20), juce::jmax (0, band - 8) }, text, 1,
                        0.0f, 12.0f, juce::Justification::centred);
    }

    const auto group = websiteButton.getBounds().getUnion (communityButton.getBounds()).getUnion (contactButton.getBounds());
    // The shadow traces the button group shrunk by 4 on each side.
    const auto shrunk = juce::Rectangle<int> (group.getX() + 4, group.getY() + 4, juce::jmax (0, group.getWidth() - 8),
                                              juce::jmax (0, group.getHeight() - 8));
    juce::Path shadowShape;
    shadowShape.addRoundedRectangle (shrunk.toFloat(), 8.0f);
    // The id is hashed at compile time and names this shadow for StackShadow.
    static constexpr int shadowId = fnv1aId ("about_panel");
    StackShadow::drawShadow (shadowId, g, shadowShape, juce::Colours::black.withAlpha ((juce::uint8) 0x52), 8, {});
}

} // namespace cmn
