/*
 * Builds the pedal board's face by matching each processor parameter against a table of rows, so
 * one parameter can get more than one control, and keeps the two filter LEDs lit from the
 * "bypass", "hpf_on" and "lpf_on" values. Because the image-decode base is listed first, the strip
 * images start decoding before the panel base loads the background. The controls exist only after
 * createControls, which also attaches listeners, builds the oscilloscope when the editor is a
 * GrindstoneEditor, sets the LEDs once and then releases the prefetch. Parameter callbacks from
 * any thread only raise a flag; the LED frames are changed later in handleAsyncUpdate on the
 * message thread.
 */
#include "product/GrindstoneCtrlPanel.h"

#include "framework/resources/BinResManager.h"
#include "framework/controls/ParamRotaryKnob.h"
#include "framework/controls/ParamSwitch.h"
#include "framework/audio/PluginProcessor.h"
#include "product/Oscilloscope.h"

#include "product/GrindstoneEditor.h"

#include <algorithm>

namespace
{
// Picks which control class a table row builds in createControls.
enum class Kind
{
    knob,
    modeSwitch,
    midBoostSwitch,
    toggle,
    led,
};

// For a led row, which of hpfLed and lpfLed receives the control.
enum class Led
{
    none,
    hpf,
    lpf,
};

/** One control of the panel: its parameter, kind, strip, place (fractions of the panel) and
    nominal frame rectangle; a knob may set a value on double click or Alt-click, and may put
    its bubble below. */
struct ControlRow
{
    // Compared with paramID. Two rows may share an id, as "hpf_on" does for its toggle and its
    // LED.
    const char* id;
    Kind kind;
    // Image resource of the row's strip; getImageResourceIds also gathers these for the prefetch.
    int resourceId;
    double x, y, w, h;
    // Passed as given to ControlImageStrip; only the LED rows shift it, by -4 and -2.
    int nx, ny, nw, nh;
    // A negative value means no reset value; the filter knobs use 80.0 and 12000.0.
    double clickValue = -1.0;
    bool bubbleBelow = false;
    Led led = Led::none;
};

// Controls are created in the processor's parameter order, and for each parameter in this table's
// order. So the "hpf_on" toggle comes before the "hpf_on" LED, and findControl returns the toggle.
const ControlRow controlTable[] = {
    { "gain", Kind::knob, 22, 0.395508, 0.179688, 0.08398, 0.3359, 0, 0, 132, 132 },
    { "sustain", Kind::knob, 22, 0.395508, 0.617188, 0.08398, 0.3359, 0, 0, 132, 132 },
    { "mode", Kind::modeSwitch, 29, 0.106445, 0.697, 0.239258, 0.105469, 0, 0, 492, 54 },
    { "voice", Kind::knob, 24, 0.547852, 0.152344, 0.0566406, 0.226562, 0, 0, 100, 100 },
    { "high_boost", Kind::knob, 24, 0.638672, 0.152344, 0.0566406, 0.226562, 0, 0, 100, 100 },
    { "mid_boost", Kind::midBoostSwitch, 26, 0.125977, 0.824219, 0.0859375, 0.140625, 0, 0, 178, 71 },
    { "attraction", Kind::knob, 24, 0.758789, 0.152344, 0.0566406, 0.226562, 0, 0, 100, 100 },
    { "rampage_on", Kind::toggle, 27, 0.239258, 0.824219, 0.0859375, 0.140625, 0, 0, 161, 71 },
    { "bright_on", Kind::toggle, 30, 0.711914, 0.152344, 0.03125, 0.15625, 0, 0, 171, 258 },
    { "hpf_on", Kind::toggle, 30, 0.548828, 0.515625, 0.03125, 0.15625, 0, 0, 171, 258 },
    { "hpf_on", Kind::led, 28, 0.581055, 0.449219, 0.0273438, 0.109375, -4, -2, 62, 62, -1.0, false, Led::hpf },
    { "hpf_freq", Kind::knob, 24, 0.539062, 0.695312, 0.0507812, 0.203125, 0, 0, 100, 100, 80.0, true },
    { "lpf_on", Kind::toggle, 30, 0.651367, 0.515625, 0.03125, 0.15625, 0, 0, 171, 258 },
    { "lpf_on", Kind::led, 28, 0.683594, 0.449219, 0.0273438, 0.109375, -4, -2, 62, 62, -1.0, false, Led::lpf },
    { "lpf_freq", Kind::knob, 24, 0.641602, 0.695312, 0.0507812, 0.203125, 0, 0, 100, 100, 12000.0, true },
    { "level", Kind::knob, 25, 0.741211, 0.589844, 0.0761719, 0.304688, 0, 0, 140, 140 },
};

// Each call makes a fresh strip, so no two controls share one.
cmn::ControlImageStrip* makeStrip (const ControlRow& r)
{
    return new cmn::ControlImageStrip (r.resourceId, r.x, r.y, r.w, r.h, r.nx, r.ny, r.nw, r.nh);
}

// True when the normalised value is above one half; a missing parameter counts as off.
bool isOn (const juce::RangedAudioParameter* p)
{
    return p != nullptr && p->getValue() > 0.5f;
}
} // namespace

//==============================================================================
GrindstoneCtrlPanelImageDecode::GrindstoneCtrlPanelImageDecode()
    : imageDecode (std::make_unique<cmn::ResourceImagePrefetch> (GrindstoneCtrlPanel::getImageResourceIds()))
{
}

// The background comes first, then each distinct strip id in table order: 31, 22, 29, 24, 26, 27,
// 30, 28, 25. That is nine ids, and the linear search keeps them unique.
std::vector<int> GrindstoneCtrlPanel::getImageResourceIds()
{
    std::vector<int> ids { backgroundResourceId };
    for (const auto& row : controlTable)
        if (std::find (ids.begin(), ids.end(), row.resourceId) == ids.end())
            ids.push_back (row.resourceId);
    return ids;
}

//==============================================================================
GrindstoneCtrlPanel::GrindstoneCtrlPanel (cmn::PluginEditor* editor, float scale, bool isCompact)
    : GrindstoneCtrlPanel (editor, editor->getPluginProcessor(), scale, isCompact)
{
}

GrindstoneCtrlPanel::GrindstoneCtrlPanel (cmn::PluginEditor* editor, cmn::PluginProcessor& processor, float scale,
                                          bool isCompact)
    : cmn::PluginControlPanel (editor, processor, cmn::loadResourceImage (backgroundResourceId), scale),
      compact (isCompact)
{
    // Tells JUCE that paint covers every pixel, so nothing behind the panel gets painted.
    setOpaque (true);
}

GrindstoneCtrlPanel::~GrindstoneCtrlPanel()
{
    // Stops new callbacks first; cancelPendingUpdate then drops any update already queued, so
    // handleAsyncUpdate cannot run on a dead panel.
    for (auto* p : { bypassParameter, hpfSwitchParameter, lpfSwitchParameter })
        if (p != nullptr)
            p->removeListener (this);
    oscilloscope.reset();
    cancelPendingUpdate();
}

void GrindstoneCtrlPanel::createControls()
{
    // Stays fully transparent unless the editor is a GrindstoneEditor, whose output colour is then
    // used at full alpha.
    juce::Colour accent { 0x00000000 };
    if (auto* ge = dynamic_cast<GrindstoneEditor*> (getEditor()))
        accent = ge->outputColour.withAlpha ((juce::uint8) 255);

    auto& processor = getProcessor();
    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr)
            continue;
        const auto& id = parameter->paramID;

        // Keeps these three for updateLeds and listens to them. The matching below still runs, so
        // "hpf_on" also gets its table controls.
        if (id == "bypass" || id == "hpf_on" || id == "lpf_on")
        {
            (id == "bypass" ? bypassParameter : (id == "hpf_on" ? hpfSwitchParameter : lpfSwitchParameter)) = parameter;
            parameter->addListener (this);
        }

        // Every row is checked, not only the first match, so a parameter can yield several
        // controls.
        for (const auto& row : controlTable)
        {
            if (id != row.id)
                continue;

            cmn::ParamControlBase* control = nullptr;
            switch (row.kind)
            {
                case Kind::knob:
                {
                    auto* knob = new cmn::ParamRotaryKnob (processor, *parameter, makeStrip (row));
                    auto& slider = knob->getSlider();
                    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
                    knob->setAccentColour (accent);
                    // Double-click or Alt-click puts the slider back to clickValue, for example
                    // 80.0 on "hpf_freq".
                    if (row.clickValue >= 0.0)
                        slider.setDoubleClickReturnValue (true, row.clickValue, juce::ModifierKeys::altModifier);
                    if (row.bubbleBelow)
                        knob->setBubbleAbove (false);
                    // Each knob move repaints the whole panel through sliderValueChanged.
                    slider.addListener (this);
                    control = knob;
                    break;
                }
                case Kind::modeSwitch: control = new ModeSwitch (processor, *parameter, makeStrip (row)); break;
                case Kind::midBoostSwitch: control = new MidBoostSwitch (processor, *parameter, makeStrip (row)); break;
                case Kind::toggle: control = new cmn::ParamSwitch (processor, *parameter, makeStrip (row)); break;
                case Kind::led:
                {
                    // The LED is bound to no parameter; only updateLeds picks its frame.
                    auto* led = new cmn::ParamControlStatic (processor, makeStrip (row));
                    (row.led == Led::hpf ? hpfLed : lpfLed) = led;
                    control = led;
                    break;
                }
            }

            // controls and controlIds grow in step, so index i names the same control in both.
            // findControl depends on this.
            controls.add (control);
            controlIds.add (id);
            addAndMakeVisible (control);
        }
    }

    if (auto* ge = dynamic_cast<GrindstoneEditor*> (getEditor()))
    {
        const auto& r = oscilloscopeRect;
        oscilloscope = std::make_unique<Oscilloscope> (*ge, juce::Rectangle<double> (r[0], r[1], r[2], r[3]).toFloat(), compact);
        addAndMakeVisible (*oscilloscope);
    }
    // Listeners report only later changes, so the LEDs are set here from the current values.
    updateLeds();
    // Lays out once now that all children exist, so the oscilloscope gets its bounds without
    // waiting for a size change.
    resized();

    // Every strip now has its user; the controls keep the images alive from here on.
    imageDecode.reset();
}

void GrindstoneCtrlPanel::resized()
{
    cmn::PluginControlPanel::resized();
    if (oscilloscope != nullptr)
        oscilloscope->setBounds (getOscilloscopeBounds());
}

// Turns the fractional oscilloscopeRect into pixels for the current width and height.
juce::Rectangle<int> GrindstoneCtrlPanel::getOscilloscopeBounds() const
{
    const auto& r = oscilloscopeRect;
    return cmn::ControlImageStrip::boundsFor ({ r[0], r[1], r[2], r[3] }, getWidth(), getHeight());
}

void GrindstoneCtrlPanel::paint (juce::Graphics& g)
{
    cmn::PluginControlPanel::paint (g);
    // The compact strip never shows the seasonal picture. At width 1000 the picture fills (958, 2,
    // 40, 40).
    if (compact)
        return;
    if (auto* overlay = getSeasonalOverlay())
        overlay->drawWithin (g, juce::Rectangle<int> (getWidth() - overlayInset, overlayTop, overlaySize, overlaySize).toFloat(),
                             juce::RectanglePlacement::stretchToFit, 1.0f);
}

// Returns the first control made for the id, because indexOf finds the earliest entry.
cmn::ParamControlBase* GrindstoneCtrlPanel::findControl (const juce::String& parameterId) const
{
    const auto index = controlIds.indexOf (parameterId);
    return index >= 0 ? controls[index] : nullptr;
}

void GrindstoneCtrlPanel::parameterValueChanged (int, float)
{
    // Any thread, the audio thread included: a flag and one coalesced trigger.
    ledUpdatePending.store (true);
    // Neither the parameter nor the value is used: updateLeds reads all three switches again.
    triggerAsyncUpdate();
}

void GrindstoneCtrlPanel::handleAsyncUpdate()
{
    // The flag is cleared before the values are read, so a change that lands during updateLeds
    // sets it again and causes one more pass.
    if (ledUpdatePending.exchange (false))
        updateLeds();
}

void GrindstoneCtrlPanel::updateLeds()
{
    const auto* bypass = getProcessor().getParameterTree().getRawParameterValue ("bypass");
    const auto bypassValue = bypass != nullptr ? bypass->load() : 0.0f;
    // A missing "bypass" counts as not bypassed; any non-zero bypass value turns both LEDs dark.
    const bool notBypassed = juce::approximatelyEqual (bypassValue, 0.0f);

    if (hpfLed != nullptr)
        hpfLed->setFrameIndex (notBypassed && isOn (hpfSwitchParameter) ? 1 : 0);
    if (lpfLed != nullptr)
        lpfLed->setFrameIndex (notBypassed && isOn (lpfSwitchParameter) ? 1 : 0);
}

//==============================================================================
GrindstoneCtrlPanel::SliderSwitch::SliderSwitch (cmn::PluginProcessor& p, juce::RangedAudioParameter& parameter,
                                                 cmn::ControlImageStrip* s)
    : cmn::ParamControlBase (p, s), parameterId (parameter.paramID)
{
    // The attachment keeps the hidden slider and the parameter in step, in both directions.
    attachment = bindSlider (slider, parameter, range);
    slider.addListener (this);
}

GrindstoneCtrlPanel::SliderSwitch::~SliderSwitch()
{
    // Stops listening before the attachment is released, so no repaint arrives while the switch is
    // being torn down.
    slider.removeListener (this);
    attachment.reset();
}

void GrindstoneCtrlPanel::SliderSwitch::paint (juce::Graphics& g)
{
    if (strip == nullptr || ! strip->hasImage())
        return;
    // The colour depends on highlight state; the frame comes from the subclass's frameForValue.
    g.setColour (juce::Colour (cmn::isControlHighlighted (*this) ? highlightColour : normalColour));
    strip->drawFrame (g, frameForValue(), getLocalBounds().toFloat());
}

void GrindstoneCtrlPanel::SliderSwitch::setValueAsGesture (double value)
{
    // Wrapping the change in drag start and end makes the attachment report one begin/end gesture
    // to the host. The synchronous notification keeps the change inside that gesture.
    const juce::Slider::ScopedDragNotification gesture (slider);
    slider.setValue (value, juce::sendNotificationSync);
}

int GrindstoneCtrlPanel::ModeSwitch::indexAt (int x) const
{
    const auto n = strip != nullptr ? strip->getNumFrames() : 0;
    if (n <= 0 || getWidth() <= 0)
        return -1;
    // Uses 64-bit maths so x times n cannot overflow. With width 200 and 4 frames: x=120 gives
    // 480/200=2, x=250 clamps to 3, and x=-5 gives 0.
    return juce::jlimit (0, n - 1, (int) ((juce::int64) x * n / getWidth()));
}

void GrindstoneCtrlPanel::ModeSwitch::mouseDown (const juce::MouseEvent& e)
{
    const auto index = indexAt (e.getPosition().x);
    // A click on the position already selected sends no gesture.
    if (index >= 0 && index != getIntValue())
        setValueAsGesture (index);
}

void GrindstoneCtrlPanel::MidBoostSwitch::mouseDown (const juce::MouseEvent&)
{
    // Value 3 goes to 9; any other value, 9 included, goes to 3.
    setValueAsGesture (getIntValue() == lowValue ? highValue : lowValue);
}
