/*
 * Base behaviour for control panels: scaled background painting, control placement, dragging and
 * long-press detection. Test overrides for touch detection and for the date that picks a seasonal
 * overlay live at file level and are shared by every panel. A drag goes to a
 * PluginControlPanelFrame parent, with coordinates converted to it. Without such a parent, the
 * panel moves through the editor from the screen centre saved on mouse down. On touch, a one-shot
 * timer turns a press held 750 ms into onLongPress unless the finger moves more than 5 px or
 * lifts; a right click calls it at once.
 */
#include "framework/panels/PluginControlPanel.h"

#include "framework/resources/BinResManager.h"
#include "framework/resources/ImageResizer.h"
#include "framework/panels/PluginControlPanelFrame.h"
#include "framework/audio/PluginProcessor.h"

#include "framework/editor/PluginEditor.h"

namespace cmn
{
namespace
{
std::optional<bool> touchOverride;
std::optional<juce::Time> dateOverride;

constexpr int christmasOverlayId = 64031;
constexpr int halloweenOverlayId = 64032;
} // namespace

bool isTouchInput()
{
    if (touchOverride.has_value())
        return *touchOverride;
    // Worked out on the first call and kept; the override is checked first, so tests can switch
    // either way at any time.
    static const bool touch = juce::Desktop::getInstance().getMainMouseSource().isTouch();
    return touch;
}

void overrideTouchInput (std::optional<bool> touch)
{
    touchOverride = touch;
}

int PluginControlPanel::seasonalOverlayIdFor (const juce::Time& date)
{
    // JUCE months count from 0. 24 December gives 11 and the Christmas overlay, 31 October gives 9
    // and Halloween, and 20 December gives -1.
    if (date.getDayOfMonth() < 21)
        return -1;
    switch (date.getMonth())
    {
        case 11: return christmasOverlayId;
        case 9: return halloweenOverlayId;
        default: return -1;
    }
}

void PluginControlPanel::overrideCurrentDate (std::optional<juce::Time> date)
{
    dateOverride = date;
}

//==============================================================================
PluginControlPanel::PluginControlPanel (PluginEditor* e, juce::Image bg, float s)
    : PluginControlPanel (e, e->getPluginProcessor(), std::move (bg), s)
{
}

PluginControlPanel::PluginControlPanel (PluginEditor* e, PluginProcessor& p, juce::Image bg, float s)
    : editor (e), processor (p), background (std::move (bg)), scale (s)
{
    const auto overlayId = seasonalOverlayIdFor (dateOverride.value_or (juce::Time::getCurrentTime()));
    if (overlayId >= 0)
        seasonalOverlay = createDrawableFromResource (overlayId);

    setOpaque (false);
    if (processor.getViewMode() == 0)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    if (background.isValid())
    {
        backgroundWidth = background.getWidth();
        backgroundHeight = background.getHeight();
        // Example: a 400 by 300 background at scale 1.5 makes a 600 by 450 panel.
        setSize (juce::roundToInt ((float) backgroundWidth * scale), juce::roundToInt ((float) backgroundHeight * scale));
    }
}

PluginControlPanel::~PluginControlPanel()
{
    // No long press can fire once teardown has begun.
    stopTimer();
    // Last first, as they were built on each other's layout.
    controls.clear (true);
}

void PluginControlPanel::resized()
{
    for (auto* c : controls)
        c->setBounds (c->getBoundsInPanel (getWidth(), getHeight()));
}

void PluginControlPanel::paint (juce::Graphics& g)
{
    if (! background.isValid())
    {
        g.fillAll (juce::Colour (emptyBackgroundColour));
        return;
    }

    // Made at device pixels, so the background stays sharp at any host scale.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Example: a 600 by 450 panel at pixel scale 2 keeps a 1200 by 900 copy, rebuilt only when
    // that size changes; jmax keeps each side at least 1 pixel.
    const auto w = juce::jmax (1, juce::roundToInt ((float) getWidth() * pixelScale));
    const auto h = juce::jmax (1, juce::roundToInt ((float) getHeight() * pixelScale));
    if (! scaledBackground.isValid() || scaledBackground.getWidth() != w || scaledBackground.getHeight() != h)
        scaledBackground = resizeImageHighQuality (background, w, h);

    if (scaledBackground.isValid() && ! g.isClipEmpty())
        g.drawImage (scaledBackground, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
void PluginControlPanel::mouseDown (const juce::MouseEvent& e)
{
    toFront (true);
    if (auto* frame = dynamic_cast<PluginControlPanelFrame*> (getParentComponent()))
        frame->mouseDown (e.getEventRelativeTo (frame));
    else
        dragAnchor = getScreenBounds().getCentre();

    if (isTouchInput())
        startTimer (longPressMs);
    else if (e.mods.isRightButtonDown())
        onLongPress();
}

void PluginControlPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (isTouchInput() && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > longPressSlopPx)
        stopTimer();
    // A right-button drag never moves the panel.
    if (e.mods.isRightButtonDown())
        return;

    // Without a frame, an anchor of (500, 300) dragged by (12, -4) asks the editor for (512, 296).
    if (auto* frame = dynamic_cast<PluginControlPanelFrame*> (getParentComponent()))
        frame->mouseDrag (e.getEventRelativeTo (frame));
    else
        moveTo (dragAnchor + (e.position - e.mouseDownPosition).roundToInt());
}

void PluginControlPanel::mouseUp (const juce::MouseEvent&)
{
    if (! isTouchInput())
        return;
    // Lifting before 750 ms cancels the long press.
    stopTimer();
    juce::Timer::callAfterDelay (dismissMenusDelayMs, [] { juce::PopupMenu::dismissAllActiveMenus(); });
}

void PluginControlPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* frame = dynamic_cast<PluginControlPanelFrame*> (getParentComponent()))
        frame->mouseDoubleClick (e.getEventRelativeTo (frame));
}

void PluginControlPanel::timerCallback()
{
    // Stopped first, so each press fires at most once.
    stopTimer();
    onLongPress();
}

void PluginControlPanel::moveTo (juce::Point<int> screenCentre)
{
    if (editor != nullptr)
        editor->setControlPanelPosition (screenCentre);
}

} // namespace cmn
