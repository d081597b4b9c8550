/*
 * Paints the main menu's title bar. The bar is filled with the toolbar's active-text colour, the
 * logo sits centred in a square column at the left, and a title line and a version line run beside
 * it in a colour contrasting with the fill. The logo is loaded from a resource at construction and
 * scaled to its final size on the first paint that finds it at another size.
 */
#include "framework/editor/MainMenuHeader.h"

#include "framework/resources/BinResManager.h"
#include "framework/resources/Fonts.h"
#include "framework/core/IAppAdapter.h"
#include "framework/resources/ImageResizer.h"
#include "framework/resources/Themes.h"

namespace cmn
{

PluginEditor::MainMenuHeader::MainMenuHeader (PluginEditor& e) : editor (e)
{
    logo = loadResourceImage (editor.getMenuLogoResourceId());
    setSize (defaultWidth, defaultHeight);
}

juce::String PluginEditor::MainMenuHeader::makeTitle (const juce::String& maker, const juce::String& product)
{
    return product.contains (maker) ? product : maker + " " + product;
}

juce::String PluginEditor::MainMenuHeader::makeVersionLine (juce::AudioProcessor::WrapperType wrapper)
{
    juce::String line = "Version " + IAppAdapter::getInstance()->getVersionString();
    if (wrapper != juce::AudioProcessor::wrapperType_Standalone)
        line << ", " << juce::AudioProcessor::getWrapperTypeDescription (wrapper);
    return line;
}

void PluginEditor::MainMenuHeader::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto background = findColour (ColourKeys::toolbarActiveText);
    g.fillAll (background);
    const auto text = background.contrasting (1.0f);

    // The logo column is at most 64 pixels wide and narrower only when the whole header is. With
    // the 250-wide default, s = 64 and r = 186 is left for the text.
    const int s = juce::jmin (W, 64);
    if (logo.isValid())
    {
        // Resized once, at first paint, and kept.
        if (logo.getWidth() != logoSize || logo.getHeight() != logoSize)
            logo = resizeImageHighQuality (logo, logoSize, logoSize);
        g.drawImageAt (logo, (s - logoSize) / 2, (H - logoSize) / 2);
    }

    const int r = juce::jmax (0, W - s);
    // u is the height left after a 12-pixel margin, and t caps the title line at 24. With the
    // 64-high default, u = 52 and t = 24, and the version line also gets min(52 - 24, 24) = 24.
    const int u = juce::jmax (0, H - 12);
    const int t = juce::jmin (u, 24);
    auto* fonts = Fonts::getCurrent();
    g.setColour (text);
    // With no current font set, a plain 14-point font is used for both lines.
    g.setFont (fonts != nullptr ? fonts->getSemiBoldFont().withHeight (14.0f) : juce::Font (14.0f));
    g.drawText (makeTitle ("Korvane", "Grindstone"), s, 6, r, t, juce::Justification::centredLeft, true);
    g.setFont (fonts != nullptr ? fonts->getRegularFont().withHeight (14.0f) : juce::Font (14.0f));
    g.drawText (makeVersionLine (editor.getPluginProcessor().wrapperType), s, 6 + t, r, juce::jmin (u - t, 24), juce::Justification::centredLeft, true);
}

} // namespace cmn
