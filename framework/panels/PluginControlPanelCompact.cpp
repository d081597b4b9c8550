/*
 * Builds the compact control strip: a background image, input and output meters and volume
 * sliders, a bypass button and a bottom row of four controls, all placed on every resize, plus an
 * optional embedded panel that a variant sets before createControls. The constructors create each
 * child once and make it visible. resized places them from CompactLayout's relative rectangles and
 * the current size. VolumeSlider maps parameter values to decibels and back with levelOf and
 * valueOf, and BypassButton draws one half of a two-state image. In the standalone case, mouse
 * drags on the strip move the enclosing frame window through windowDragger.
 */
#include "framework/panels/PluginControlPanelCompact.h"

#include "framework/core/IAppAdapter.h"
#include "framework/resources/ImageResizer.h"
#include "framework/core/ParamIds.h"
#include "framework/editor/PluginEditor.h"
#include "framework/audio/PluginProcessor.h"
#include "framework/resources/SettingsFile.h"
#include "framework/standalone/StndlPluginFrameWnd.h"

#include <CompactStripData.h>

#include <cmath>

namespace cmn
{
namespace
{
// Span of the bottom row from x0: the last control ends at x0 + 408, and the rest is margin.
constexpr int bottomRowWidth = 428;
} // namespace

juce::Image PluginControlPanelCompact::backgroundImage()
{
    // Loaded through ImageCache, so repeated calls can share one decoded image instead of decoding
    // the embedded data each time.
    return juce::ImageCache::getFromMemory (kg_compact_strip::strip_background_jpg, kg_compact_strip::strip_background_jpgSize);
}

juce::Image PluginControlPanelCompact::thumbImage()
{
    return juce::ImageCache::getFromMemory (kg_compact_strip::volume_thumb_png, kg_compact_strip::volume_thumb_pngSize);
}

juce::Image PluginControlPanelCompact::bypassImage()
{
    return juce::ImageCache::getFromMemory (kg_compact_strip::bypass_button_png, kg_compact_strip::bypass_button_pngSize);
}

// The editor is also the popup owner, so the status buttons' popups open inside it.
PluginControlPanelCompact::PluginControlPanelCompact (PluginEditor& editor, float scale)
    : PluginControlPanelCompact (&editor, editor.getPluginProcessor(), editor, scale)
{
}

PluginControlPanelCompact::PluginControlPanelCompact (PluginEditor* editor, PluginProcessor& processor,
                                                      juce::Component& popupOwner, float scale)
    : PluginControlPanel (editor, processor, backgroundImage(), scale)
{
    setOpaque (true);
    namespace layout = CompactLayout;
    // Both meters get the same design rectangle; only their relative placements differ.
    const juce::Rectangle<int> meterDesign { 0, 0, 47, 275 };
    // Turns a layout Relative into the double rectangle that LevelMeter takes.
    const auto relative = [] (const CompactLayout::Relative& r) { return juce::Rectangle<double> (r.x, r.y, r.width, r.height); };
    inputMeter = std::make_unique<LevelMeter> (processor.getInputMeter(), meterDesign, relative (layout::inputMeter));
    inputSlider = std::make_unique<VolumeSlider> (*this, processor, popupOwner, true, layout::inputSlider);
    outputMeter = std::make_unique<LevelMeter> (processor.getOutputMeter(), meterDesign, relative (layout::outputMeter));
    outputSlider = std::make_unique<VolumeSlider> (*this, processor, popupOwner, false, layout::outputSlider);
    bypassButton = std::make_unique<BypassButton> (processor, layout::bypassButton);
    inputSelector = std::make_unique<InputSelector> (processor);
    cpuMeter = std::make_unique<CPUMeter> (popupOwner, processor);
    dryWetControl = std::make_unique<DryWetControl> (popupOwner, processor);
    osControl = std::make_unique<OsControl> (popupOwner, processor);
    for (auto* c : std::initializer_list<juce::Component*> { inputMeter.get(), inputSlider.get(), outputMeter.get(),
                                                             outputSlider.get(), bypassButton.get(), inputSelector.get(),
                                                             cpuMeter.get(), dryWetControl.get(), osControl.get() })
        addAndMakeVisible (*c);
}

// Frees every child explicitly, the embedded panel first, so all of them are gone before the
// PluginControlPanel base destructor runs.
PluginControlPanelCompact::~PluginControlPanelCompact()
{
    embeddedPanel.reset();
    osControl.reset();
    dryWetControl.reset();
    cpuMeter.reset();
    inputSelector.reset();
    bypassButton.reset();
    outputMeter.reset();
    outputSlider.reset();
    inputMeter.reset();
    inputSlider.reset();
}

void PluginControlPanelCompact::repaintAll()
{
    repaint();
}

// Always declines. A subclass can override it to build a control for each parameter that
// createControls passes in.
bool PluginControlPanelCompact::addParameterControl (juce::RangedAudioParameter&, juce::Colour)
{
    return false;
}

void PluginControlPanelCompact::createControls()
{
    // The embedded panel builds its own controls before this strip offers the parameters and lays
    // itself out again.
    if (embeddedPanel != nullptr)
        embeddedPanel->createControls();
    for (auto* p : getProcessor().getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            addParameterControl (*ranged, juce::Colour (parameterColour));
    repaintAll();
    // Runs after the controls exist, so a newly created embedded panel is positioned at once.
    resized();
}

void PluginControlPanelCompact::resized()
{
    PluginControlPanel::resized();
    const int w = getWidth(), h = getHeight();
    namespace layout = CompactLayout;
    inputMeter->setBounds (layout::boundsIn (layout::inputMeter, w, h));
    inputSlider->setBounds (layout::boundsIn (layout::inputSlider, w, h));
    outputMeter->setBounds (layout::boundsIn (layout::outputMeter, w, h));
    outputSlider->setBounds (layout::boundsIn (layout::outputSlider, w, h));
    bypassButton->setBounds (layout::boundsIn (layout::bypassButton, w, h));

    // Kept for getEmbeddedRectangle. The embedded panel is only moved here and never resized.
    embeddedRectangle = layout::boundsIn (layout::embeddedArea, w, h);
    if (embeddedPanel != nullptr)
        embeddedPanel->setTopLeftPosition (embeddedRectangle.getPosition());

    // The row takes at most bottomRowHeight at the bottom edge. A 2 px gap comes off its top, so
    // with s = 30, y = h - 28 and rowHeight = 28.
    const int s = juce::jmin (juce::jmax (h, 0), layout::bottomRowHeight);
    const int gap = juce::jmin (s, 2);
    const int y = h - s + gap;
    const int rowHeight = s - gap;
    // The row is centred in the width less 40. With w = 900, x0 = (860 - 428) / 2 = 216, and the
    // four controls start at 236, 376, 472 and 568. x0 goes negative once w - 40 is under 428.
    const int x0 = (juce::jmax (0, w - 40) - bottomRowWidth) / 2;
    inputSelector->setBounds (x0 + 20, y + 2, 100, juce::jmax (0, rowHeight - 4));
    dryWetControl->setBounds (x0 + 160, y, 56, rowHeight);
    osControl->setBounds (x0 + 256, y, 56, rowHeight);
    cpuMeter->setBounds (x0 + 352, y, 56, rowHeight);
}

void PluginControlPanelCompact::paint (juce::Graphics& g)
{
    PluginControlPanel::paint (g);
    // The overlay sits in a 40 x 40 box 2 px in from the top and right edges.
    if (auto* overlay = getSeasonalOverlay())
        overlay->drawWithin (g, juce::Rectangle<float> ((float) getWidth() - 42.0f, 2.0f, 40.0f, 40.0f),
                             juce::RectanglePlacement::centred, 1.0f);
}

namespace
{
bool inStandaloneApp()
{
    // The drag handling below runs only when the adapter's wrapperType reads 6.
    return IAppAdapter::getInstance()->wrapperType.load() == 6;
}
} // namespace

void PluginControlPanelCompact::mouseDown (const juce::MouseEvent& e)
{
    // A drag starts only for a plain left click inside a StndlPluginFrameWnd. Otherwise, or with a
    // native window, the event goes to the base class.
    if (inStandaloneApp() && e.mods.isLeftButtonDown() && ! e.mods.isCtrlDown() && ! e.mods.isAltDown())
        if (auto* window = findParentComponentOfClass<StndlPluginFrameWnd>())
        {
            draggingWindow = false;
            if (! SettingsFile::isNativeWindow())
            {
                windowDragger.startDraggingComponent (window, e.getEventRelativeTo (window));
                draggingWindow = true;
                return;
            }
        }
    PluginControlPanel::mouseDown (e);
}

void PluginControlPanelCompact::mouseDrag (const juce::MouseEvent& e)
{
    // draggingWindow is set only by mouseDown, and a full-screen window is never dragged. In those
    // cases the base class gets the drag.
    if (inStandaloneApp() && draggingWindow)
        if (auto* window = findParentComponentOfClass<StndlPluginFrameWnd>();
            window != nullptr && ! SettingsFile::isNativeWindow() && ! window->isFullScreen())
        {
            windowDragger.dragComponent (window, e.getEventRelativeTo (window), nullptr);
            return;
        }
    PluginControlPanel::mouseDrag (e);
}

void PluginControlPanelCompact::mouseUp (const juce::MouseEvent& e)
{
    // Cleared on every release so that a later drag without a matching mouseDown cannot move the
    // window.
    draggingWindow = false;
    PluginControlPanel::mouseUp (e);
}

//==============================================================================
PluginControlPanelCompact::VolumeSlider::VolumeSlider (PluginControlPanelCompact& s, PluginProcessor& processor,
                                                       juce::Component& popupOwner, bool input,
                                                       CompactLayout::Relative r)
    : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox), strip (s), relative (r), thumb (thumbImage())
{
    setOpaque (false);
    // The value bubble is a child of the editor: a bubble of its own on the desktop would be an
    // opaque window on a desktop without compositing.
    setPopupDisplayEnabled (true, true, &popupOwner, 2000);
    // The popup text comes from getTextFromValue, which adds " dB" itself.
    setTextValueSuffix (" dB");
    setNumDecimalPlacesToDisplay (0);
    // The range runs from 0 to valueOf(6) = exp(0) = 1. Value 0 means the lowest level.
    setRange (0.0, valueOf (highestLevel));
    // Starts at 0 dB, which is exp(-0.3), about 0.741, without notifying, before the attachment
    // exists.
    setValue (valueOf (0.0), juce::dontSendNotification);
    attachment.reset (processor.createSliderAttachment (input ? ParamIds::inLevel : ParamIds::outLevel, *this));
}

PluginControlPanelCompact::VolumeSlider::~VolumeSlider()
{
    attachment.reset();
}

double PluginControlPanelCompact::VolumeSlider::levelOf (double value) noexcept
{
    // Uses the natural log: levelOf(1) = 20 * 0 + 6 = 6 dB. A value of 0 or less gives
    // lowestLevel, -96, instead of log's -infinity.
    return value > 0.0 ? 20.0 * std::log (value) + 6.0 : (double) lowestLevel;
}

double PluginControlPanelCompact::VolumeSlider::valueOf (double levelDb) noexcept
{
    // The inverse of levelOf for positive values: valueOf(-96) = exp(-5.1), about 0.0061.
    return std::exp ((levelDb - 6.0) * 0.05);
}

juce::String PluginControlPanelCompact::VolumeSlider::getTextFromValue (double value)
{
    const auto level = levelOf (value);
    // Levels within 0.1 of zero print as "0 dB" rather than a one-decimal "-0.0".
    if (std::abs (level) < 0.1)
        return "0 dB";
    // Levels at or below -96 print as "-inf" with no unit.
    const auto text = juce::Decibels::toString (level, 1, (double) lowestLevel, false, "-inf");
    return text == "-inf" ? text : text + " dB";
}

double PluginControlPanelCompact::VolumeSlider::snapValue (double value, DragMode)
{
    // Rounds the level to 0.1 dB. For example, value 0.745 gives 20 * ln(0.745) + 6 ≈ 0.113,
    // rounded to 0.1, which falls in the dead zone and snaps to valueOf(0).
    auto level = juce::roundToInt (levelOf (value) * 10.0) / 10.0;
    if (level >= -0.15 && level <= 0.15)
        level = 0.0;
    // At or below -96 dB the slider goes to 0, its bottom end.
    return level > (double) lowestLevel ? valueOf (level) : 0.0;
}

void PluginControlPanelCompact::VolumeSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // 0 dB, not the parameter's default; one gesture for the host.
    const juce::Slider::ScopedDragNotification gesture (*this);
    // Notifying synchronously makes the change reach listeners before the gesture scope ends.
    setValue (valueOf (0.0), juce::sendNotificationSync);
}

void PluginControlPanelCompact::VolumeSlider::resized()
{
    juce::Slider::resized();
    // For a vertical slider the thumb is scaled to the slider's width. Without a valid image,
    // thumbScale keeps its last value.
    if (thumb.isValid())
        thumbScale = isHorizontal() ? (float) getHeight() / (float) thumb.getHeight()
                                    : (float) getWidth() / (float) thumb.getWidth();
}

void PluginControlPanelCompact::VolumeSlider::setThumbImage (juce::Image image)
{
    thumb = std::move (image);
    // Calls resized so that thumbScale follows the new image's size.
    resized();
    repaint();
}

juce::Rectangle<float> PluginControlPanelCompact::VolumeSlider::getThumbArea()
{
    // An empty rectangle when there is no thumb image.
    if (! thumb.isValid())
        return {};
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto p = (float) valueToProportionOfLength (getValue());
    if (isHorizontal())
    {
        const auto tw = (float) thumb.getWidth() * h / (float) thumb.getHeight();
        return juce::Rectangle<float> (tw, h).withCentre ({ (w - tw) * p + tw * 0.5f, h * 0.5f });
    }
    const auto th = (float) thumb.getHeight() * w / (float) thumb.getWidth();
    // The thumb keeps its aspect ratio at full width, and its centre travels from th/2 (p = 1,
    // top) to h - th/2 (p = 0, bottom). For example, with w = 20, h = 200 and a 40 x 20 image, th
    // = 10, so p = 0.5 puts the centre at 100.
    return juce::Rectangle<float> (w, th).withCentre ({ w * 0.5f, (h - th) * (1.0f - p) + th * 0.5f });
}

void PluginControlPanelCompact::VolumeSlider::paint (juce::Graphics& g)
{
    // Only the thumb is drawn, and nothing at all without an image.
    if (thumb.isValid())
        g.drawImage (thumb, getThumbArea(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
PluginControlPanelCompact::BypassButton::BypassButton (PluginProcessor& processor, CompactLayout::Relative r)
    : juce::Button ("bypass_btn"), relative (r), image (bypassImage())
{
    // Each click flips the toggle state, which the attachment ties to the bypass parameter.
    setClickingTogglesState (true);
    attachment.reset (processor.createButtonAttachment (ParamIds::bypass, *this));
}

PluginControlPanelCompact::BypassButton::~BypassButton()
{
    attachment.reset();
}

void PluginControlPanelCompact::BypassButton::setImage (juce::Image newImage)
{
    image = std::move (newImage);
    // Clears the resized copy so that the next paint rebuilds it from the new image.
    cached = {};
    repaint();
}

void PluginControlPanelCompact::BypassButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool toggled = getToggleState();
    if (! image.isValid())
    {
        g.fillAll (juce::Colour (toggled ? 0xffff0000 : 0xff0000ff));
        return;
    }
    // Resized at device pixels, so it stays sharp at any host scale.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::jmax (1, juce::roundToInt ((float) getWidth() * pixelScale));
    const int h = juce::jmax (1, juce::roundToInt ((float) getHeight() * pixelScale));
    // The copy is rebuilt only when the device-pixel size changes. For example, a 30 x 20 button
    // at scale 2 needs a 60 x 80 copy.
    if (! cached.isValid() || cached.getWidth() != w || cached.getHeight() / 2 != h)
        cached = resizeImageHighQuality (image, w, 2 * h);
    // The toggled state shows the lower half, from y = h.
    const auto half = cached.getClippedImage ({ 0, toggled ? h : 0, w, h });
    g.drawImage (half, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

} // namespace cmn
