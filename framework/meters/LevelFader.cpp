/*
 * A horizontal volume fader drawn over one or two level bars. The slider value is a position from
 * 0 to 1 that reads as 20·ln(position) + 6 dB, so 1 is +6 dB. On each tick updateLevels turns each
 * channel's deposited decibels into a bar level and clip value, stored in atomics. The render
 * manager's render() reads those atomics to draw the bars through the vg context, while paint()
 * only draws the bevel, plus the background until a context exists. HorzLevelFader puts a
 * right-aligned label to the left of the meter area.
 */
#include "framework/meters/LevelFader.h"

#include "framework/resources/Fonts.h"
#include "framework/resources/ImageResizer.h"
#include "framework/resources/MeterImages.h"
#include "framework/meters/RenderManager.h"
#include "framework/resources/Themes.h"
#include "framework/meters/vg/Context.h"

#include <cmath>

namespace cmn
{
namespace
{
// Position of 0 dB: exp((0 - 6) × 0.05) ≈ 0.741.
const double zeroDbPosition = std::exp (-0.3);
}

float LevelFader::positionOfDb (float db) noexcept
{
    // Anything at or below noLevelDb maps to position 0, an empty bar; -20 dB maps to exp(-1.3) ≈
    // 0.273.
    return db > LevelMeasurer::noLevelDb ? std::exp ((db - 6.0f) * 0.05f) : 0.0f;
}

float LevelFader::dbOfPosition (float position) noexcept
{
    return position > 0.0f ? 20.0f * std::log (position) + 6.0f : LevelMeasurer::noLevelDb;
}

// ---------------------------------------------------------------------------------------------

LevelFader::VolumeSlider::VolumeSlider()
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
{
    setOpaque (false);
    // The value pops up while dragging and on hover, and hides after 2000 ms.
    setPopupDisplayEnabled (true, true, nullptr, 2000);
    setTextValueSuffix (" dB");
    setNormalisableRange (juce::NormalisableRange<double> (0.0, 1.0));
    setValue (zeroDbPosition, juce::dontSendNotification);
}

void LevelFader::VolumeSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // Double-click returns to 0 dB.
    setValue (zeroDbPosition, juce::sendNotificationAsync);
}

double LevelFader::VolumeSlider::snapValue (double value, DragMode)
{
    const double db = value > 0.0 ? 20.0 * std::log (value) + 6.0 : -100.0;
    // Values are rounded to 0.1 dB, and -0.1, 0 and +0.1 snap to 0. Position 0.742 reads 0.03 dB
    // and snaps to 0.741; 0.75 reads 0.25 dB, rounds to 0.2 and becomes 0.748.
    double c = std::round (db * 10.0) / 10.0;
    if (c >= -0.15 && c <= 0.15)
        c = 0.0;
    if (c <= -100.0)
        return 0.0;
    return std::exp ((c - 6.0) * 0.05);
}

juce::String LevelFader::VolumeSlider::getTextFromValue (double value)
{
    const double db = value > 0.0 ? 20.0 * std::log (value) + 6.0 : -100.0;
    // Anything within 0.1 dB of zero reads as plain "0 dB", and -100 dB or below reads as -inf.
    if (std::abs (db) < 0.1)
        return textPrefix + "0 dB";
    if (db <= -100.0)
        return textPrefix + "-inf";
    return textPrefix + juce::Decibels::toString (db, 1, -100.0, false) + " dB";
}

juce::Rectangle<float> LevelFader::VolumeSlider::getThumbBounds() const
{
    // The thumb is as tall as the slider, with the image's aspect ratio, and is centred on the
    // value's pixel position.
    const float th = (float) getHeight(), tw = (float) MeterImages::thumbWidth * th / (float) MeterImages::thumbHeight;
    const float position = (float) getPositionOfValue (getValue());
    return { position - tw / 2.0f, ((float) getHeight() - th) / 2.0f, tw, th };
}

void LevelFader::VolumeSlider::paint (juce::Graphics& g)
{
    // Only the thumb is painted; the bars behind serve as the track.
    g.drawImage (MeterImages::sliderThumb(), getThumbBounds());
}

// ---------------------------------------------------------------------------------------------

LevelFader::LevelBar::LevelBar (LevelFader& owner) : fader (owner)
{
    setOpaque (true);
    // Bars take no clicks, so drags reach the slider above them.
    setInterceptsMouseClicks (false, false);
}

LevelFader::LevelBar::~LevelBar()
{
    if (fader.renderManager != nullptr)
        fader.renderManager->unregisterComponent (this);
}

void LevelFader::LevelBar::paint (juce::Graphics& g)
{
    const auto bg = juce::Colour (fader.barBackground.load());
    // Once a context exists, render() fills the background, so paint() leaves it and keeps only
    // the bevel edges.
    if (! glReady)
        g.fillAll (bg);
    const int w = getWidth(), h = getHeight();
    // Dark is two thirds of each channel and light moves it 9.1% toward 255: channel 30 gives 20
    // and 50. Dark edges go top and left, light edges right and bottom.
    const auto dark = juce::Colour ((juce::uint8) (bg.getRed() * 2 / 3), (juce::uint8) (bg.getGreen() * 2 / 3), (juce::uint8) (bg.getBlue() * 2 / 3), bg.getAlpha());
    auto lighten = [] (juce::uint8 c) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) c) * 0.909f); };
    const auto light = juce::Colour (lighten (bg.getRed()), lighten (bg.getGreen()), lighten (bg.getBlue()), bg.getAlpha());
    g.setColour (dark);
    g.fillRect (0, 0, 1, h);
    g.fillRect (0, 0, w, 1);
    g.setColour (light);
    g.fillRect (w - 1, 0, 1, h);
    g.fillRect (0, h - 1, w, 1);
}

void LevelFader::LevelBar::glContextCreated (RenderContext&)
{
    source = MeterImages::horizontalBarGradient();
    // Clearing the resized image and the id makes the next render() resize and upload the gradient
    // into this context.
    resized = {};
    imageId = -1;
    glReady = true;
}

void LevelFader::LevelBar::glContextClosing (RenderContext& ctx)
{
    // The vg image is freed here while its context still exists.
    if (imageId >= 0)
        ctx.vg.deleteImage (imageId);
    imageId = -1;
    source = {};
    resized = {};
    glReady = false;
}

bool LevelFader::LevelBar::hasNewFrame()
{
    // Levels below a tenth of a physical pixel of movement are not worth a frame.
    const float w = (float) juce::jmax (1, getWidth());
    // Movement is measured in pixels of bar width. At width 200, a change of 0.0004 (0.08 px)
    // brings no frame, while 0.001 (0.2 px) does. A clip-mark flip or a new background colour
    // always brings one.
    return ! (std::abs (juce::jmin (level.load(), 1.0f) - drawnLevel.load()) * w < 0.1f)
           || (clip.load() > 0.5f) != drawnClip.load() || fader.barBackground.load() != drawnBackground.load();
}

void LevelFader::LevelBar::render (RenderContext& ctx, juce::Rectangle<int>)
{
    // What this frame draws is recorded first, so hasNewFrame compares against it.
    drawnLevel = juce::jmin (level.load(), 1.0f);
    drawnClip = clip.load() > 0.5f;
    drawnBackground = fader.barBackground.load();
    auto& vg = ctx.vg;
    // The size comes from localBounds, as component getters are not used off the message thread.
    const float w = (float) ctx.localBounds.getWidth(), h = (float) ctx.localBounds.getHeight();
    vg.beginPath();
    vg.rect ({ 0.0f, 0.0f, w, h });
    vg.fillColour (juce::Colour (fader.barBackground.load()));
    vg.fill();

    if (glReady)
    {
        const float l = juce::jmin (level.load(), 1.0f);
        // A full level fills all but the last pixel. At w = 200, any level below 0.005 gives width
        // 0 or less and draws no gradient.
        const float width = juce::jmax (w * l - 1.0f, 0.0f);
        if (width > 0.0f && h > 0.0f)
        {
            // The gradient is resized once per size, at device pixels.
            const float s = vg.getDevicePixelRatio();
            const int pw = juce::roundToInt (w * s), ph = juce::roundToInt (h * s);
            // Rebuilt only when the device-pixel size changes; the old vg image is deleted before
            // its replacement is created.
            if (! resized.isValid() || resized.getWidth() != pw || resized.getHeight() != ph)
            {
                resized = resizeImageHighQuality (source, pw, ph).convertedToFormat (juce::Image::ARGB);
                if (imageId >= 0)
                    vg.deleteImage (imageId);
                imageId = vg.createImage (resized);
            }
            vg.save();
            // The scissor clips the full-width gradient, so colours stay tied to position along
            // the bar.
            vg.scissor (juce::Rectangle<float> (0.0f, 0.0f, width, h));
            vg.beginPath();
            vg.rect ({ 0.0f, 0.0f, w, h });
            vg.fillImagePattern (imageId, { 0.0f, 0.0f, w, h }, 1.0f);
            vg.fill();
            vg.restore();
        }
    }

    if (clip.load() > 0.5f)
    {
        // The red mark sits at the bar's right end and is up to 4 wide.
        const float mark = juce::jmin (w, 4.0f);
        vg.beginPath();
        vg.rect ({ w - mark, 0.0f, mark, h });
        vg.fillColour (juce::Colour (0xffff0000));
        vg.fill();
    }
}

// ---------------------------------------------------------------------------------------------

LevelFader::LevelFader (RenderManager* manager) : renderManager (manager)
{
    setOpaque (false);
    // The fader itself takes no clicks, but its children, the slider, do.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (slider);
}

LevelFader::~LevelFader()
{
    timer.stopTimer();
    if (measurer != nullptr)
        measurer->removeClient (this);
    bars.clear();
}

void LevelFader::setLevelMeasurer (LevelMeasurer* m)
{
    timer.stopTimer();
    if (measurer != nullptr)
        measurer->removeClient (this);
    // The old measurer is detached and this client's state reset before the switch, so no tick or
    // stale level crosses over.
    LevelMeasurer::Client::reset();
    measurer = m;

    if (measurer != nullptr)
    {
        // The measurer is switched to peak mode and reset only when it was in another mode.
        if (measurer->getMode() != LevelMeasurer::peak)
        {
            measurer->reset();
            measurer->setMode (LevelMeasurer::peak);
        }
        measurer->addClient (this);
        timer.startTimer (updateIntervalMs);
    }
    else
    {
        // With no measurer, the bars are removed.
        bars.clear();
    }
    resized();
}

LevelFader::BarState LevelFader::nextBarState (float db, BarState current) noexcept
{
    const float target = positionOfDb (db);
    // A steady level holds: the bar falls only to the new target, never below it.
    return { juce::jmax (target, current.level > levelFloor ? current.level * release : 0.0f),
             target > clipPosition ? 1.0f : current.clip * release };
}

float LevelFader::takeSlotDb (LevelMeasurer::Client& client, int slot) noexcept
{
    // Under the lock, the slot is read and reset to noLevelDb. A tick with no new deposit
    // therefore gets target 0, and the bar decays.
    const juce::SpinLock::ScopedLockType sl (client.lock);
    const float db = client.levelDb[slot];
    client.levelDb[slot] = LevelMeasurer::noLevelDb;
    return db;
}

void LevelFader::updateLevels()
{
    const int wanted = juce::jmin (maxBars, getNumChannels());
    bool changed = false;
    while (bars.size() < wanted)
    {
        auto* bar = bars.add (new LevelBar (*this));
        // Each bar is registered so the manager draws it; LevelBar's destructor unregisters it.
        if (renderManager != nullptr)
            renderManager->registerComponent (bar);
        addAndMakeVisible (bar, 0); // behind the slider
        changed = true;
    }
    while (bars.size() > wanted)
    {
        bars.removeLast();
        changed = true;
    }

    for (int i = 0; i < bars.size(); ++i)
    {
        auto* bar = bars[i];
        const auto next = nextBarState (takeSlotDb (*this, i), { bar->level.load(), bar->clip.load() });
        bar->clip.store (next.clip);
        bar->level.store (next.level);
    }

    if (changed)
        resized();
}

void LevelFader::resized()
{
    const auto area = getMeterArea();
    slider.setBounds (area);
    if (bars.isEmpty())
        return;

    const float tw = (float) slider.getHeight() * (float) MeterImages::thumbWidth / (float) MeterImages::thumbHeight;
    // Bars are inset by half a thumb width at each end, so they span the thumb centre's travel.
    // They are also inset 3 px at top and bottom.
    const juce::Rectangle<float> barsArea ((float) area.getX() + tw / 2.0f, (float) area.getY() + 3.0f,
                                           juce::jmax ((float) area.getWidth() - tw, 0.0f), juce::jmax ((float) area.getHeight() - 6.0f, 0.0f));
    const int n = bars.size();
    // There are n bars and n + 1 gaps, each gap a quarter of a bar. For height 30 and two bars, f
    // = 30 / 2.75 ≈ 10.9 and the gap is ≈ 2.7. The jmin calls keep rounding inside the area.
    const float f = barsArea.getHeight() / ((float) (n + 1) * 0.25f + (float) n);
    const float gap = f * 0.25f;
    float y = barsArea.getY();
    for (auto* bar : bars)
    {
        y += juce::jmin (gap, barsArea.getBottom() - y);
        const float thickness = juce::jmin (f, barsArea.getBottom() - y);
        bar->setBounds (juce::Rectangle<float> (barsArea.getX(), y, barsArea.getWidth(), thickness).toNearestInt());
        y += thickness;
    }
}

// ---------------------------------------------------------------------------------------------

HorzLevelFader::HorzLevelFader (RenderManager* manager, const juce::String& labelText, juce::Colour colour)
    : LevelFader (manager), label (labelText), labelColour (colour)
{
    if (auto* fonts = Fonts::getCurrent())
        labelWidth = juce::roundToInt (std::ceil (fonts->getTabularFont().getStringWidthFloat (label)) * 1.25f);
}

juce::Rectangle<int> HorzLevelFader::getMeterArea() const
{
    // The label takes at most labelWidth, and the rest of the width is the meter area.
    const int lw = juce::jmin (getWidth(), labelWidth);
    return { lw, 0, getWidth() - lw, getHeight() };
}

void HorzLevelFader::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ColourKeys::toolbarBackground));
    if (label.isNotEmpty() && labelColour.getAlpha() != 0)
    {
        if (auto* fonts = Fonts::getCurrent())
            g.setFont (fonts->getTabularFont());
        g.setColour (findColour (ColourKeys::toolbarText));
        // The label keeps a 2 px margin on each side and is right-aligned against the meter.
        g.drawText (label, juce::Rectangle<int> (2, 0, juce::jmax (juce::jmin (getWidth(), labelWidth) - 4, 0), getHeight()),
                    juce::Justification::centredRight, true);
    }
    // The measurer went away while the timer still ran.
    if (! hasMeasurer() && isUpdating())
    {
        // Resetting clears this client's state before the timer stops.
        LevelMeasurer::Client::reset();
        timer.stopTimer();
    }
}

} // namespace cmn
