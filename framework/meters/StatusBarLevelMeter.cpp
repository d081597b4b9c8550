/*
 * Builds the status bar meter. The constructor binds the fader to the processor's input or output
 * measurer and binds its slider to the matching level parameter. The look-and-feel hook keeps the
 * bar background in step with the toolbar colour.
 */
#include "framework/meters/StatusBarLevelMeter.h"

#include "framework/audio/PluginProcessor.h"
#include "framework/resources/Themes.h"

namespace cmn
{
StatusBarLevelMeter::StatusBarLevelMeter (RenderManager* renderManager, PluginProcessor& processor, bool isInput,
                                          juce::Component* popupParent)
    : HorzLevelFader (renderManager, {}, juce::Colours::transparentBlack), input (isInput)
{
    setOpaque (true);
    auto& slider = getSlider();
    slider.setPopupDisplayEnabled (true, true, popupParent, popupTimeoutMs);
    setLevelMeasurer (input ? processor.getInputMeter() : processor.getOutputMeter());

    // If the tree has no such parameter, no attachment is made and the slider stays unbound.
    if (auto* p = processor.getParameterTree().getParameter (input ? "in_level" : "out_level"))
        attachment = std::make_unique<juce::SliderParameterAttachment> (*p, slider, processor.getParameterTree().undoManager);
    slider.textPrefix = input ? "Inp: " : "Out: ";
    // Called once here so that barBackground is set from the current look and feel before the
    // first paint.
    lookAndFeelChanged();
}

StatusBarLevelMeter::~StatusBarLevelMeter()
{
    attachment.reset();
}

void StatusBarLevelMeter::lookAndFeelChanged()
{
    HorzLevelFader::lookAndFeelChanged();
    // contrasting (0.1f) moves the toolbar colour slightly towards black or white, so the bar
    // stays visible on the toolbar.
    barBackground = findColour (ColourKeys::toolbarBackground).contrasting (0.1f).getARGB();
}

} // namespace cmn
