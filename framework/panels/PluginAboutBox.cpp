/*
 * Lays out and paints the about box. getLayout stacks the logo, title, version, optional extra
 * component and maker line from the top, each taking the smaller of its own height and the space
 * left, while resized pins the Website link to the bottom. The link opens the website address
 * through openAddress and reports any failure in a message box over the editor. The logo is scaled
 * to its square on the first paint and kept.
 */
#include "framework/panels/PluginAboutBox.h"

#include "framework/resources/BinResManager.h"
#include "framework/resources/Fonts.h"
#include "framework/dialogs/FullClientDialog.h"
#include "framework/core/IAppAdapter.h"
#include "framework/resources/ImageResizer.h"
#include "framework/editor/PluginEditor.h"
#include "framework/resources/Themes.h"
#include "framework/core/UrlLauncher.h"

namespace cmn
{
PluginAboutBox::PluginAboutBox (PluginEditor& editorIn, juce::Component* extra)
    : editor (&editorIn), logo (loadResourceImage (editorIn.getMenuLogoResourceId())), extraComponent (extra)
{
    // The link keeps no URL of its own and opens through our launcher: JUCE's own runs the
    // address through a shell.
    linkButton.setButtonText ("Website");
    if (auto* fonts = Fonts::getCurrent())
        linkButton.setFont (fonts->getDefaultFont().withHeight (16.0f), false);
    // Tests may replace this after construction; each click reads openAddress again, so the
    // replacement is the one used.
    openAddress = [] (const juce::String& address) { return UrlLauncher::openWebPage (address); };
    linkButton.onClick = [this]
    {
        const auto result = openAddress (IAppAdapter::getInstance()->getWebsiteUrl().toString (false));
        if (result != UrlLauncher::Result::started)
            FullClientDialog::showMessage (editor, UrlLauncher::describeFailure (result));
    };
    addAndMakeVisible (linkButton);
    if (extraComponent != nullptr)
        addAndMakeVisible (*extraComponent);
}

PluginAboutBox::~PluginAboutBox()
{
    extraComponent.reset();
    logo = {};
}

juce::String PluginAboutBox::getVersionLine() const
{
    auto line = "ver. " + IAppAdapter::getInstance()->getVersionString();
    const auto type = editor->processor.wrapperType;
    // Outside standalone, the format's description follows in parentheses.
    if (type != juce::AudioProcessor::wrapperType_Standalone)
        line << "(" << juce::AudioProcessor::getWrapperTypeDescription (type) << ")";
    return line;
}

void PluginAboutBox::resized()
{
    // Example: at 300 high, b is 260, and 250 after the 10 px gap; h is 30, so the link spans y
    // 240 to 270, which leaves 30 px below it.
    int b = juce::jmax (getHeight() - 2 * inset, 0);
    b -= juce::jmin (b, 10);
    const int h = juce::jmin (b, linkHeight);
    linkButton.setBounds (inset, inset + b - h, juce::jmax (getWidth() - 2 * inset, 0), h);
}

PluginAboutBox::Layout PluginAboutBox::getLayout() const
{
    Layout layout;
    const int d = juce::jmax (getWidth() - 2 * inset, 0);
    int e = juce::jmax (getHeight() - 2 * inset, 0);
    int y = inset;

    if (logo.isValid())
    {
        // When the space is shorter than the logo, the negative offset centres it, so it overflows
        // equally above and below.
        layout.logo = { inset + (d - logoSize) / 2, inset + (e < logoSize ? (e - logoSize) / 2 : 0), logoSize, logoSize };
        const int logoPart = juce::jmin (e, logoSize);
        const int gap = juce::jmin (e - logoPart, 10);
        y = inset + logoPart + gap;
        e -= logoPart + gap;
    }

    const int t = juce::jmin (e, titleHeight);
    layout.title = { inset, y, d, t };
    layout.titleFontHeight = 0.35f * (float) t;
    e -= t;

    // Example at 400 by 300 with a logo: the logo fills y 20 to 140, the title fills 150 to 220 at
    // font 24.5, the version is 31 high at 18.375, and the maker line gets only 9 px at y 271
    // after its 20 px gap.
    const int v = juce::jmin (e, juce::roundToInt (layout.titleFontHeight * 1.25f));
    layout.version = { inset, y + t, d, v };
    layout.versionFontHeight = 0.75f * layout.titleFontHeight;
    y += t + v;
    e -= v;

    if (extraComponent != nullptr)
    {
        const int extra = juce::jmin (e, extraHeight);
        layout.extra = { inset, y, d, extra };
        y += extra;
        e -= extra;
    }

    const int gap = juce::jmin (e, makerGap);
    const int c = juce::jmin (e - gap, makerHeight);
    layout.maker = { inset, y + gap, d, c };
    layout.makerFontHeight = 0.75f * (float) c;
    return layout;
}

void PluginAboutBox::paint (juce::Graphics& g)
{
    const auto layout = getLayout();
    g.fillAll (findColour (ColourKeys::dialogBackground));
    const auto textColour = findColour (ColourKeys::toolbarText);

    if (! layout.logo.isEmpty())
    {
        // The logo is replaced by its resized copy, so this resize runs only once.
        if (logo.getWidth() != logoSize || logo.getHeight() != logoSize)
            logo = resizeImageHighQuality (logo, logoSize, logoSize);
        g.drawImage (logo, layout.logo.toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    const auto bold = Fonts::getCurrent() != nullptr ? Fonts::getCurrent()->getBoldFont() : juce::Font();
    g.setColour (textColour);
    g.setFont (bold.withHeight (layout.titleFontHeight));
    g.drawFittedText (IAppAdapter::getInstance()->getProductTitle(), layout.title, juce::Justification::centred, 1);
    g.setFont (bold.withHeight (layout.versionFontHeight));
    g.drawFittedText (getVersionLine(), layout.version, juce::Justification::centredTop, 1);

    // The extra component follows the layout each time the box paints.
    if (extraComponent != nullptr)
        extraComponent->setBounds (layout.extra);

    drawTextStyled (g, makerLine, layout.maker, textColour, 1, 0.0f, layout.makerFontHeight,
                    juce::Justification::centred);
}

} // namespace cmn
