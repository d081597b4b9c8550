#pragma once

#include "framework/core/FlaggedAsyncUpdater.h"
#include "framework/controls/ParamControlStatic.h"
#include "framework/panels/PluginControlPanel.h"
#include "framework/resources/ResourceImagePrefetch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** Starts decoding the panel's images in parallel before the panel's base loads the
    background, so that the background and the strips decode side by side. */
struct GrindstoneCtrlPanelImageDecode
{
    GrindstoneCtrlPanelImageDecode();
    std::unique_ptr<cmn::ResourceImagePrefetch> imageDecode;
};

/** The pedal board's face: the panel photograph with the fourteen product parameters on
    film-strip knobs and switches, two filter LEDs and the oscilloscope's place. The LEDs follow
    "bypass", "hpf_on" and "lpf_on" from any thread through one coalesced update.
*/
class GrindstoneCtrlPanel : private GrindstoneCtrlPanelImageDecode,
                            public cmn::PluginControlPanel,
                            public juce::Slider::Listener,
                            public juce::AudioProcessorParameter::Listener,
                            public FlaggedAsyncUpdater
{
public:
    class SliderSwitch;
    class ModeSwitch;
    class MidBoostSwitch;

    GrindstoneCtrlPanel (cmn::PluginEditor* editor, float scale, bool compact);
    /** A panel on its own, for a processor without an editor. */
    GrindstoneCtrlPanel (cmn::PluginEditor* editor, cmn::PluginProcessor& processor, float scale, bool compact);
    ~GrindstoneCtrlPanel() override;

    void createControls() override;
    void onLongPress() override {}
    void resized() override;
    void paint (juce::Graphics& g) override;

    void sliderValueChanged (juce::Slider*) override { repaint(); }
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    /** Any thread: only flags the LEDs and triggers the update. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    /** Lights each filter LED whose switch is on, unless the plug-in is bypassed. */
    void updateLeds();

    bool isCompact() const noexcept { return compact; }
    cmn::ParamControlStatic* getHpfLed() const noexcept { return hpfLed; }
    cmn::ParamControlStatic* getLpfLed() const noexcept { return lpfLed; }
    /** The control built for a parameter id (the first one), or null. */
    cmn::ParamControlBase* findControl (const juce::String& parameterId) const;
    /** Where the oscilloscope goes in this panel. */
    juce::Rectangle<int> getOscilloscopeBounds() const;

    /** The background and every strip the panel shows, each id once. */
    static std::vector<int> getImageResourceIds();

    static constexpr float fullViewScale = 0.5f;
    static constexpr float compactViewScale = 0.48f;
    static constexpr int backgroundResourceId = 31;
    static constexpr double oscilloscopeRect[4] { 0.0966797, 0.265625, 0.263672, 0.398438 };
    /** The seasonal picture's place: (width - 42, 2, 40, 40). */
    static constexpr int overlayInset = 42, overlayTop = 2, overlaySize = 40;

private:
    std::atomic<bool> ledUpdatePending { false };
    bool compact = false;
    juce::RangedAudioParameter* bypassParameter = nullptr;
    juce::RangedAudioParameter* lpfSwitchParameter = nullptr;
    juce::RangedAudioParameter* hpfSwitchParameter = nullptr;
    // Made when the panel sits in the product editor.
    std::unique_ptr<juce::Component> oscilloscope;
    cmn::ParamControlStatic* hpfLed = nullptr;
    cmn::ParamControlStatic* lpfLed = nullptr;
    juce::StringArray controlIds;

    JUCE_DECLARE_NON_COPYABLE (GrindstoneCtrlPanel)
};

/** A film-strip switch driven through a hidden slider bound to the parameter: the mode
    selector and the mid-boost switch. Every click is one host gesture. */
class GrindstoneCtrlPanel::SliderSwitch : public cmn::ParamControlBase,
                                          public juce::Slider::Listener
{
public:
    SliderSwitch (cmn::PluginProcessor& processor, juce::RangedAudioParameter& parameter, cmn::ControlImageStrip* strip);
    ~SliderSwitch() override;

    void sliderValueChanged (juce::Slider*) override { repaint(); }
    void sliderDragStarted (juce::Slider*) override { repaint(); }
    void sliderDragEnded (juce::Slider*) override { repaint(); }
    void paint (juce::Graphics& g) override;

    juce::Slider& getHiddenSlider() noexcept { return slider; }
    int getIntValue() const { return (int) slider.getValue(); }
    /** The frame shown for the current value. */
    virtual int frameForValue() const = 0;

protected:
    /** Sets the value as one complete host gesture. */
    void setValueAsGesture (double value);

private:
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::String parameterId;
    juce::NormalisableRange<double> range;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

/** Four positions side by side; a click picks the one under the pointer. */
class GrindstoneCtrlPanel::ModeSwitch : public SliderSwitch
{
public:
    using SliderSwitch::SliderSwitch;
    void mouseDown (const juce::MouseEvent& e) override;
    int frameForValue() const override { return getIntValue(); }
    /** The position under x, or -1 when the strip has no frames or the switch no width. */
    int indexAt (int x) const;
};

/** Two values, 3 and 9; any click flips between them. */
class GrindstoneCtrlPanel::MidBoostSwitch : public SliderSwitch
{
public:
    using SliderSwitch::SliderSwitch;
    void mouseDown (const juce::MouseEvent& e) override;
    int frameForValue() const override { return getIntValue() == lowValue ? 0 : 1; }

    static constexpr int lowValue = 3, highValue = 9;
};
