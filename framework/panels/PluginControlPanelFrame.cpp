/*
 * Wraps the full view's control panel in a movable, collapsible frame. A header strip holds a grip
 * and a CollapseButton, and the collapsed state shows a logo tile. setCollapsed is the single path
 * for state changes: it persists "ctrl.min", shows or hides the panel, resizes through updateSize
 * with the right edge kept, and asks the editor to re-place the frame. Dragging records the screen
 * centre in mouseDown, and mouseDrag sends the moved centre to
 * PluginEditor::setControlPanelPosition, which does the actual positioning.
 */
#include "framework/panels/PluginControlPanelFrame.h"

#include "framework/resources/BinResManager.h"
#include "framework/resources/Fonts.h"
#include "framework/core/IAppAdapter.h"
#include "framework/resources/ImageResizer.h"
#include "framework/panels/PluginControlPanel.h"
#include "framework/audio/PluginProcessor.h"
#include "plugin_base/state/UIState.h"

#include "framework/editor/PluginEditor.h"

namespace cmn
{
namespace
{
constexpr int expandedIconId = 64009;
constexpr int collapsedIconId = 64010;

std::unique_ptr<juce::Drawable> whiteIcon (int id)
{
    // The result is null when the resource is missing, and the button then draws its text alone.
    auto d = createDrawableFromResource (id);
    if (d != nullptr)
        d->replaceColour (juce::Colours::black, juce::Colours::white);
    return d;
}

int logoResourceId (PluginEditor* editor)
{
    // The editor's menu logo comes first, then the adapter's logo, and otherwise -1.
    if (editor != nullptr)
        return editor->getMenuLogoResourceId();
    const auto adapter = IAppAdapter::getInstance();
    return adapter != nullptr ? adapter->getLogoResourceId() : -1;
}
} // namespace

//==============================================================================
PluginControlPanelFrame::CollapseButton::CollapseButton (PluginControlPanelFrame& f)
    : juce::TextButton (juce::String()), frame (f), expandedIcon (whiteIcon (expandedIconId)),
      collapsedIcon (whiteIcon (collapsedIconId))
{
}

PluginControlPanelFrame::CollapseButton::~CollapseButton() = default;

int PluginControlPanelFrame::CollapseButton::getIdealWidth (int height) const
{
    const auto font = Fonts::getSharedInstance()->getBoldFont();
    const auto widest = juce::jmax (std::ceil (font.getStringWidthFloat (expandText)),
                                    std::ceil (font.getStringWidthFloat (collapseText)));
    // Uses the wider of the two texts, so the width does not change when the label flips. With
    // height 20 the result is 40 plus that text width.
    return 2 * height + (int) widest;
}

void PluginControlPanelFrame::CollapseButton::setCollapsedState (bool c)
{
    collapsed = c;
    repaint();
}

void PluginControlPanelFrame::CollapseButton::clicked()
{
    // The frame calls back into setCollapsedState, so the label follows.
    frame.setCollapsed (! frame.isCollapsed());
}

void PluginControlPanelFrame::CollapseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = getWidth(), h = getHeight();
    const auto d = juce::jmax (h - 8, 0);
    const auto x0 = d / 2 + 4;
    // Margins are 4 px and the content height is d = h - 8. With w = 120 and h = 20, d = 12, x0 =
    // 10 and e = 112 - 12 = 100.
    const auto e = juce::jmax (juce::jmax (w - 8, 0) - 2 * (d / 2), 0);

    const juce::String text (collapsed ? expandText : collapseText);
    const auto font = Fonts::getSharedInstance()->getDefaultFont();
    const auto tw = (int) std::ceil (font.getStringWidthFloat (text));
    auto* icon = collapsed ? collapsedIcon.get() : expandedIcon.get();
    const auto iconSize = icon != nullptr ? 3 * d / 5 : 0;
    const auto gap = 2 * d / 3;
    // Text, gap and icon are centred within e from x0. With a 40 px text, gap 8 and icon 7, startX
    // = (100 - 55) / 2 + 10 = 32.
    const auto startX = (e - (tw + gap + iconSize)) / 2 + x0;

    // Full opacity while pressed, 0.75 on hover, 0.5 otherwise.
    const auto opacity = down ? 1.0f : (highlighted ? 0.75f : 0.5f);
    g.setColour (juce::Colours::white.withAlpha (opacity));
    g.setFont (font);
    g.drawText (text, juce::Rectangle<int> (startX, 4, tw + gap, d), juce::Justification::centredLeft, false);
    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<int> (startX + tw + gap, (d - iconSize) / 2 + 4, iconSize, iconSize).toFloat(),
                          juce::RectanglePlacement::fillDestination, opacity);
}

//==============================================================================
PluginControlPanelFrame::PluginControlPanelFrame (PluginEditor* e, PluginControlPanel& p)
    : editor (e), panel (p), collapseButton (std::make_unique<CollapseButton> (*this))
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    grip = createDrawableFromResource (gripResourceId);
    logo = loadResourceImage (logoResourceId (editor));

    addAndMakeVisible (panel);
    addAndMakeVisible (*collapseButton);
    auto* ui = panel.getProcessor().getUIState();
    // Restores the persisted state. setCollapsed writes it back, and no move happens because the
    // frame is not showing yet.
    setCollapsed (ui != nullptr && ui->getBool ("ctrl.min", false));

    // The editor takes the keys once it is up, so Ctrl+Up and Ctrl+Down reach it. A field in it
    // that has them by then (a form opened within that second) keeps them: what it leaves goes
    // up to the editor anyway.
    juce::Timer::callAfterDelay (focusDelayMs, [self = SafePointer<PluginControlPanelFrame> (this)]
    {
        if (self != nullptr && self->editor != nullptr && self->editor->isVisible() && ! self->editor->hasKeyboardFocus (true))
            self->editor->grabKeyboardFocus();
    });
}

PluginControlPanelFrame::~PluginControlPanelFrame()
{
    // The panel is the editor's and may be gone already: it detached itself then.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void PluginControlPanelFrame::setCollapsed (bool c)
{
    collapsed = c;
    // Persisted on every call, including the one from the constructor.
    panel.getProcessor().setUIProperty ("ctrl.min", c);
    panel.setVisible (! c);
    // The anchor is taken before the resize, so the centre passed to moveTo comes from the new
    // bounds.
    dragAnchor = getScreenBounds().getCentre();
    updateSize();
    collapseButton->setCollapsedState (c);

    // The editor moves the frame only when it is on screen.
    if (isShowing())
        moveTo (localPointToGlobal (getLocalBounds().getCentre()));
}

void PluginControlPanelFrame::updateSize()
{
    // When collapsed, the frame is at least wide enough for the button plus a header-height square
    // on each side. With the defaults it is 124 x 124: 120 + 4 wide, and 100 + 20 + 4 high.
    const auto w = collapsed ? juce::jmax (getCollapsedWidth() + shadowMargin,
                                           collapseButton->getIdealWidth (headerHeight) + 2 * headerHeight)
                             : panel.getWidth() + shadowMargin;
    const auto h = collapsed ? getCollapsedHeight() + headerHeight + shadowMargin
                             : headerHeight + panel.getHeight() + shadowMargin;
    // Keeps the right edge and the top: x is the old right edge minus the new width.
    setBounds (getRight() - w, getY(), w, h);
}

void PluginControlPanelFrame::resized()
{
    const auto header = juce::jmin (getHeight(), headerHeight);
    const auto gripSpace = juce::jmin (getWidth(), headerHeight);
    // The button sits just left of a header-height square at the right and shrinks when the frame
    // is too narrow.
    const auto d = juce::jmin (collapseButton->getIdealWidth (headerHeight), getWidth() - gripSpace);
    collapseButton->setBounds (getWidth() - gripSpace - d, 0, d, header);
    panel.setTopLeftPosition (0, header);
}

void PluginControlPanelFrame::paint (juce::Graphics& g)
{
    shadow.drawForRectangle (g, getLocalBounds());

    // The shadow margin on the right and bottom is left to the shadow.
    const auto inner = juce::Rectangle<int> (0, 0, juce::jmax (0, getWidth() - shadowMargin),
                                             juce::jmax (0, getHeight() - shadowMargin));
    const auto strip = juce::jmin (inner.getHeight(), headerHeight);
    g.setColour (juce::Colour (headerColour));
    g.fillRect (inner.withHeight (strip));

    if (grip != nullptr)
    {
        const auto s = juce::jmax (strip - 8, 0);
        grip->drawWithin (g, juce::Rectangle<int> (4, 4, s, s).toFloat(), juce::RectanglePlacement::centred, 0.5f);
    }

    if (! collapsed)
        return;

    const auto area = inner.withTrimmedTop (strip);
    g.setColour (juce::Colour (collapsedFillColour));
    g.fillRect (area);
    if (! logo.isValid())
        return;

    // The logo is a square 10 px inside each edge of the area below the header. For example, a 120
    // x 100 area gives m = 80.
    const auto m = juce::jmin (juce::jmax (area.getWidth() - 20, 0), juce::jmax (area.getHeight() - 20, 0));
    if (m <= 0)
        return;
    // Resizing happens only when the square size changes. Because the logo is square, checking the
    // width is enough.
    if (! sizedLogo.isValid() || sizedLogo.getWidth() != m)
        sizedLogo = resizeImageHighQuality (logo, m, m);
    if (sizedLogo.isValid())
        g.drawImage (sizedLogo, area.withSizeKeepingCentre (m, m).toFloat(), juce::RectanglePlacement::stretchToFit);
}

void PluginControlPanelFrame::mouseDown (const juce::MouseEvent&)
{
    // Records the centre that later drags move away from.
    toFront (true);
    dragAnchor = getScreenBounds().getCentre();
}

void PluginControlPanelFrame::mouseDrag (const juce::MouseEvent& e)
{
    // The compact view has no movable panel.
    if (panel.getProcessor().getViewMode() > 0 || e.mods.isRightButtonDown())
        return;
    // The new centre is the anchor plus the mouse's offset since the press.
    moveTo (dragAnchor + (e.position - e.mouseDownPosition).roundToInt());
}

void PluginControlPanelFrame::mouseDoubleClick (const juce::MouseEvent&)
{
    setCollapsed (! collapsed);
}

void PluginControlPanelFrame::moveTo (juce::Point<int> screenCentre)
{
    // Without an editor the frame never moves.
    if (editor != nullptr)
        editor->setControlPanelPosition (screenCentre);
}

} // namespace cmn
