#pragma once

#include "framework/controls/CompactLayout.h"
#include "framework/meters/CompactLevelMeter.h"
#include "framework/controls/CPUMeter.h"
#include "framework/controls/DryWetControl.h"
#include "framework/controls/InputSelector.h"
#include "framework/controls/OsControl.h"
#include "framework/panels/PluginControlPanel.h"

namespace cmn
{
/** The compact view's strip: one wide background with the input and output volume sliders and
    meters at its ends, a bypass button at the bottom left, a bottom row with the input selector
    and the dry/wet, oversampling and CPU buttons, and, in a product's variant, a smaller
    product panel in the middle. Sized by its background and scale. Message thread.
*/
class PluginControlPanelCompact : public PluginControlPanel
{
public:
    /** The input and output meters. */
    using LevelMeter = CompactLevelMeter;

    class VolumeSlider;
    class BypassButton;

    /** The strip of an editor: the editor holds the popups of the status buttons. */
    PluginControlPanelCompact (PluginEditor& editor, float scale);
    /** A strip on its own: popups open inside `popupOwner`. */
    PluginControlPanelCompact (PluginEditor* editor, PluginProcessor& processor, juce::Component& popupOwner, float scale);
    ~PluginControlPanelCompact() override;

    virtual void repaintAll();
    /** Called once per processor parameter by createControls; adds nothing here. */
    virtual bool addParameterControl (juce::RangedAudioParameter& parameter, juce::Colour colour);

    void createControls() override;
    void onLongPress() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;
    // In a plug-in host the strip never moves (no frame takes its drags, and the editor ignores
    // positions in the compact view). In the standalone app, with our own window frame, dragging
    // the strip moves the window.
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    VolumeSlider& getInputSlider() noexcept { return *inputSlider; }
    VolumeSlider& getOutputSlider() noexcept { return *outputSlider; }
    juce::Component& getInputMeter() noexcept { return *inputMeter; }
    juce::Component& getOutputMeter() noexcept { return *outputMeter; }
    BypassButton& getBypassButton() noexcept { return *bypassButton; }
    InputSelector& getInputSelector() noexcept { return *inputSelector; }
    CPUMeter& getCpuMeter() noexcept { return *cpuMeter; }
    DryWetControl& getDryWetControl() noexcept { return *dryWetControl; }
    OsControl& getOsControl() noexcept { return *osControl; }
    PluginControlPanel* getEmbeddedPanel() const noexcept { return embeddedPanel.get(); }
    juce::Rectangle<int> getEmbeddedRectangle() const noexcept { return embeddedRectangle; }

    /** The strip's embedded images. */
    static juce::Image backgroundImage();
    static juce::Image thumbImage();
    static juce::Image bypassImage();

    /** The scale at which the editor shows the strip. */
    static constexpr float editorScale = 0.5f;
    static constexpr juce::uint32 parameterColour = 0xff81b1ff;

protected:
    /** Set by a product's variant before createControls. */
    std::unique_ptr<PluginControlPanel> embeddedPanel;

private:
    std::unique_ptr<VolumeSlider> inputSlider;
    // Slots of the compact level meters: the vertical meters of the input and output measurers
    // take these places once they exist.
    std::unique_ptr<juce::Component> inputMeter;
    std::unique_ptr<VolumeSlider> outputSlider;
    std::unique_ptr<juce::Component> outputMeter;
    std::unique_ptr<BypassButton> bypassButton;
    std::unique_ptr<InputSelector> inputSelector;
    std::unique_ptr<CPUMeter> cpuMeter;
    std::unique_ptr<DryWetControl> dryWetControl;
    std::unique_ptr<OsControl> osControl;
    juce::Rectangle<int> embeddedRectangle;
    juce::ComponentDragger windowDragger;
    bool draggingWindow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginControlPanelCompact)
};

//==============================================================================
/** A vertical volume slider bound to "in_level" or "out_level", in the fader law of the level
    parameters: 0 dB sits at exp(-0.3); it moves in steps of 0.1 dB with a dead zone at 0 dB and
    draws only its thumb image (the background shows the track). */
class PluginControlPanelCompact::VolumeSlider : public juce::Slider
{
public:
    VolumeSlider (PluginControlPanelCompact& strip, PluginProcessor& processor, juce::Component& popupOwner, bool input,
                  CompactLayout::Relative relative);
    ~VolumeSlider() override;

    /** The level in dB of a slider value. */
    static double levelOf (double value) noexcept;
    /** The slider value of a level in dB. */
    static double valueOf (double levelDb) noexcept;

    juce::String getTextFromValue (double value) override;
    double snapValue (double attemptedValue, DragMode dragMode) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The rectangle the thumb image is drawn into. */
    juce::Rectangle<float> getThumbArea();
    float getThumbScale() const noexcept { return thumbScale; }
    void setThumbImage (juce::Image image);
    const CompactLayout::Relative& getRelative() const noexcept { return relative; }

    static constexpr float lowestLevel = -96.0f, highestLevel = 6.0f;

private:
    PluginControlPanelCompact& strip;
    const CompactLayout::Relative relative;
    float thumbScale = 1.0f;
    juce::Image thumb;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

/** The bypass push button, "bypass" on while toggled. Its image holds the normal state above
    the toggled one; without an image it is a red (toggled) or blue rectangle. */
class PluginControlPanelCompact::BypassButton : public juce::Button
{
public:
    BypassButton (PluginProcessor& processor, CompactLayout::Relative relative);
    ~BypassButton() override;

    void setImage (juce::Image image);
    /** The image resized for the last paint, at device pixels; null before. */
    const juce::Image& getCachedImage() const noexcept { return cached; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const CompactLayout::Relative relative;
    juce::Image image, cached;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

} // namespace cmn
