/*
 * Builds the editor's bottom bar, lays it out and paints its bypass button. The constructor
 * creates every child. It binds the bypass button to the parameter tree only when the bypass
 * parameter is a BoolParameter. It gives both level meters the editor's render manager when the
 * owner is a PluginEditor. resized places the bypass button, input selector and input meter left
 * to right from the margin, then fills the rest from the right: the output meter first, then the
 * CPU, oversampling and dry/wet controls, each hidden once too little width remains.
 */
#include "framework/editor/PluginStatusBar.h"

#include "framework/editor/PluginEditor.h"

#include "framework/resources/Fonts.h"
#include "framework/resources/IconGlyphs.h"
#include "framework/core/ParamIds.h"
#include "framework/audio/PluginProcessor.h"
#include "framework/resources/Themes.h"
#include "plugin_base/params/BoolParameter.h"

namespace cmn
{
PluginStatusBar::BypassButton::BypassButton() : juce::Button ("bypass") {}

// Draws a hover plate inset 3 px at the sides and 4 px top and bottom, then the button text as a
// glyph in the current icon font. The colour is grey when this button or its parent is disabled,
// the plain toolbar text colour when bypassed, and the active text colour otherwise. Hover
// brightens it, twice as much when bypassed.
void PluginStatusBar::BypassButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto h = (float) getHeight();
    if (highlighted)
    {
        g.setColour (findColour (ColourKeys::toolbarHover));
        g.fillRoundedRectangle (juce::Rectangle<int> (3, 4, juce::jmax (getWidth() - 6, 0), juce::jmax (getHeight() - 8, 0))
                                    .toFloat(),
                                5.0f);
    }

    const bool bypassed = getToggleState();
    const bool disabled = ! isEnabled() || (getParentComponent() != nullptr && ! getParentComponent()->isEnabled());
    auto colour = findColour (ColourKeys::toolbarActiveText);
    if (disabled)
        colour = juce::Colour (0xff808080);
    else if (bypassed)
        colour = findColour (ColourKeys::toolbarText);
    if (highlighted)
        colour = colour.brighter (bypassed ? 0.8f : 0.4f);

    const auto glyphText = getButtonText();
    const auto* fonts = Fonts::getCurrent();
    // With no current Fonts object, a default juce::Font is used instead of the icon font.
    const auto iconFont = fonts != nullptr ? fonts->getIconFont() : juce::Font();
    auto drawGlyph = [&] (float height, juce::Colour c)
    {
        g.setFont (iconFont.withHeight (height));
        g.setColour (c);
        g.drawText (glyphText, getLocalBounds().toFloat(), juce::Justification::centred, false);
    };
    // While processing, a darker copy 10% larger and about a quarter opaque (alpha 64 of 255) is
    // drawn first as a halo. For a 32 px bar the halo is about 29.3 px high and the glyph about
    // 26.7 px.
    if (! bypassed)
        drawGlyph (1.1f * h / 1.2f, colour.darker (0.4f).withAlpha ((juce::uint8) 64));
    drawGlyph (h / 1.2f, colour);
}

//==============================================================================
PluginStatusBar::PluginStatusBar (juce::Component& owner, PluginProcessor& processor)
{
    auto& tree = processor.getParameterTree();
    bypassButton = std::make_unique<BypassButton>();
    // Without a BoolParameter under ParamIds::bypass, the button is created but gets no text,
    // tooltip, attachment or parent, while resized still gives it bounds.
    if (dynamic_cast<kvb::BoolParameter*> (tree.getParameter (ParamIds::bypass)) != nullptr)
    {
        bypassButton->setButtonText (glyph::power);
        bypassButton->setTooltip ("Enable/disable processing");
        bypassButton->setClickingTogglesState (true);
        bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, ParamIds::bypass,
                                                                                                  *bypassButton);
        addAndMakeVisible (*bypassButton);
    }

    inputSelector = std::make_unique<InputSelector> (processor);
    addAndMakeVisible (*inputSelector);
    // The owner need not be a PluginEditor; in that case both meters receive a null render
    // manager.
    auto* editor = dynamic_cast<PluginEditor*> (&owner);
    auto* renderManager = editor != nullptr ? &editor->getRenderManager() : nullptr;
    inputMeter = std::make_unique<LevelMeter> (renderManager, processor, true, &owner);
    addAndMakeVisible (*inputMeter);
    cpuMeter = std::make_unique<CPUMeter> (owner, processor);
    addAndMakeVisible (*cpuMeter);
    dryWetControl = std::make_unique<DryWetControl> (owner, processor);
    addAndMakeVisible (*dryWetControl);
    osControl = std::make_unique<OsControl> (owner, processor);
    addAndMakeVisible (*osControl);
    outputMeter = std::make_unique<LevelMeter> (renderManager, processor, false, &owner);
    addAndMakeVisible (*outputMeter);
}

// The attachment is released before the button it is bound to, because it holds a reference to
// that button.
PluginStatusBar::~PluginStatusBar()
{
    osControl.reset();
    dryWetControl.reset();
    cpuMeter.reset();
    outputMeter.reset();
    inputMeter.reset();
    inputSelector.reset();
    bypassAttachment.reset();
    bypassButton.reset();
}

// Fills the background and draws a one-pixel outline along the top edge; jmin makes that zero rows
// at zero height.
void PluginStatusBar::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ColourKeys::toolbarBackground));
    g.setColour (findColour (ColourKeys::outline));
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 1));
}

void PluginStatusBar::resized()
{
    // Example for 600×32: bypass at x 11, 32 wide; selector at 65, 100 wide; input meter at 170,
    // 120 wide. That leaves r = 288 from x = 301.
    const int w = getWidth(), h = getHeight();
    int x = edgeMargin;
    int r = juce::jmax (w - 2 * edgeMargin, 0);
    // skip and take never advance past the remaining width r, so a narrow bar squeezes later
    // children to zero width instead of overlapping them.
    auto skip = [&] (int n)
    {
        const int s = juce::jmin (r, n);
        x += s;
        r -= s;
    };
    auto take = [&] (juce::Component& c, int y, int wanted, int height)
    {
        const int cw = juce::jmin (r, wanted);
        c.setBounds (x, y, juce::jmax (cw, 0), height);
        x += cw;
        r -= cw;
    };

    take (*bypassButton, 0, h, juce::jmax (h, 0));
    skip (gap);
    skip (gap);
    take (*inputSelector, 2, inputSelectorWidth, juce::jmax (h - 4, 0));
    skip (selectorMeterGap);
    take (*inputMeter, 2, meterWidth, juce::jmax (h - 4, 0));
    skip (gap);

    {
        // The output meter sits against the right margin. In the 600 px example it lands at 469,
        // leaving r = 157 after its gap.
        const int mw = juce::jmin (r, meterWidth);
        outputMeter->setBounds (x + r - mw, 2, juce::jmax (mw, 0), juce::jmax (h - 4, 0));
        r -= mw;
        r -= juce::jmin (r, gap);
    }
    // Places controls right to left, cutting each from the end of r. In the example the CPU meter
    // goes to 402 (r 90 after its gap) and oversampling to 335 (r 23). Dry/wet is hidden because
    // 23 is not more than 56. The test is strict, so exactly buttonWidth remaining also hides a
    // control.
    for (auto* c : std::initializer_list<juce::Component*> { cpuMeter.get(), osControl.get(), dryWetControl.get() })
    {
        c->setVisible (r > buttonWidth);
        const int bw = juce::jmin (r, buttonWidth);
        r -= bw;
        c->setBounds (x + r, 0, bw, juce::jmax (h, 0));
        r -= juce::jmin (r, gap);
    }
}

} // namespace cmn
