/*
 * Lays out and paints a scrolling panel of setting sections. PropertiesPanel owns a viewport whose
 * viewed holder owns the sections, and each section owns its rows, each row as wide as the panel's
 * contentWidth and centred on the panel's width. Layout runs top-down: updateLayout sizes the
 * holder, the holder stacks the sections by their preferred heights, and each section places its
 * rows. addSection and clear change the holder's sections, lay out again and broadcast a change.
 * BoolComponent flips a shared juce::Value on a click and repaints when it changes;
 * ActionComponent runs a stored function on mouse-up.
 */
#include "framework/dialogs/PropertiesPanel.h"

#include "framework/resources/Fonts.h"
#include "framework/look/KvLook.h"
#include "framework/look/ShadowStack.h"
#include "framework/resources/Themes.h"

namespace cmn
{
namespace
{
constexpr float stateTextHeight = 14.0f;
// Float copy of cardCorner, shared by the card, its shadow and the row highlight shapes.
constexpr float cornerF = (float) PropertiesPanel::cardCorner;
} // namespace

//==============================================================================
PropertiesPanel::PropertyHolderComponent::PropertyHolderComponent (PropertiesPanel& o) : owner (o)
{
}

PropertiesPanel::PropertyHolderComponent::~PropertyHolderComponent() = default;

void PropertiesPanel::PropertyHolderComponent::layout (int width, int minimumHeight)
{
    // Sections stack from sectionTop with no gap, each starting at the previous one's bottom.
    int y = sectionTop;
    for (auto& section : sections)
    {
        const int h = section->getPreferredHeight();
        section->setBounds (0, y, width, h);
        y = section->getBottom();
    }
    // The holder is at least as tall as the viewport's visible area, e.g. two sections of 100 from
    // y 4 end at 204, so a visible height of 300 gives 300.
    setSize (width, juce::jmax (minimumHeight, y));
    repaint();
}

//==============================================================================
PropertiesPanel::SectionComponent::SectionComponent (PropertiesPanel& o, const juce::String& title,
                                                     std::vector<std::unique_ptr<PropertiesPanelProperty>> newRows)
    : owner (o), rows (std::move (newRows))
{
    setName (title);
    // Only framed panels get a shadow; paint skips it while this stays null.
    if (owner.framed)
        shadow = std::make_unique<ShadowStack> (
            std::vector<ShadowParameters> { { juce::Colours::black.withAlpha ((juce::uint8) 0x66), 7, {}, 0 } });

    for (auto& row : rows)
    {
        addAndMakeVisible (*row);
        row->refresh();
    }
    // Flags each row's place in the group: the first and last rows get true; a single row gets
    // both.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setGroupPosition (i == 0, i + 1 == rows.size());
}

PropertiesPanel::SectionComponent::~SectionComponent() = default;

int PropertiesPanel::SectionComponent::getRowsTop() const
{
    // Matches the card's top in paint (title height plus 8), so rows start inside the card.
    return getTitle().isNotEmpty() ? owner.titleHeight + 8 : 0;
}

// Example: a titled section with titleHeight 26, three rows of 30 and rowGap 0 gives 26 + 90 + 16
// = 132.
int PropertiesPanel::SectionComponent::getPreferredHeight() const
{
    const bool titled = getTitle().isNotEmpty();
    int h = titled ? owner.titleHeight : 0;
    for (auto& row : rows)
        h += row->getPreferredHeight();
    if (! rows.empty())
        h += ((int) rows.size() - 1) * rowGap;
    return titled ? h + titledSectionExtra : h;
}

void PropertiesPanel::SectionComponent::resized()
{
    int y = getRowsTop();
    // Centres on the panel's width, not the section's: a 700-wide panel with contentWidth 600 puts
    // rows at x 50, the same offset paint uses for the card.
    const int x = (owner.getWidth() - owner.contentWidth) / 2;
    for (auto& row : rows)
    {
        row->setBounds (x, y, owner.contentWidth, row->getPreferredHeight());
        y = row->getBottom() + rowGap;
    }
}

void PropertiesPanel::SectionComponent::lookAndFeelChanged()
{
    resized();
    repaint();
}

void PropertiesPanel::SectionComponent::paint (juce::Graphics& g)
{
    // The title text needs a nonzero titleHeight, while the card offset below only depends on the
    // title being non-empty.
    const bool titled = getTitle().isNotEmpty() && owner.titleHeight != 0;
    const int e = getTitle().isNotEmpty() ? owner.titleHeight : 0;
    const int d = (owner.getWidth() - owner.contentWidth) / 2;
    const int a = owner.contentWidth;

    if (titled)
        drawTextInRect (g, getTitle(), d, 0, a - 4, e, findColour (ColourKeys::panelText), Fonts::styleSemiBold, 15,
                        juce::Justification::centredLeft);

    // The card leaves 8 above and 8 below: for height 132 and title height 26 it spans y 34 to
    // 124, exactly the rows' 90.
    const juce::Rectangle<int> card (d, e + 8, a, getHeight() - (e + 16));
    if (shadow != nullptr)
    {
        juce::Path shadowShape;
        // Shadow shape is the card inset by 3 on every side, with width and height clamped at 0
        // for tiny cards.
        shadowShape.addRoundedRectangle ((float) d + 3.0f, (float) e + 11.0f, (float) juce::jmax (0, a - 6),
                                         (float) juce::jmax (0, card.getHeight() - 6), cornerF);
        shadow->setPath (shadowShape);
        shadow->updateScale (g);
        // The card holds the shadow's shape.
        shadow->drawCached (g, findColour (owner.bodyColourKey).isOpaque());
    }
    g.setColour (findColour (owner.bodyColourKey));
    g.fillRoundedRectangle (card.toFloat(), cornerF);

    if (owner.framed)
    {
        g.setColour (findColour (owner.outlineColourKey, false));
        g.drawRoundedRectangle (card.toFloat(), cornerF, 1.0f);
    }
}

void PropertiesPanel::SectionComponent::paintOverChildren (juce::Graphics& g)
{
    const int d = (owner.getWidth() - owner.contentWidth) / 2;
    g.setColour (findColour (owner.outlineColourKey, false));
    // One divider below each row but the last, at the row's bottom plus rowGap, across the content
    // width.
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        g.fillRect (d, rows[i]->getBottom() + rowGap, owner.contentWidth, 1);
}

//==============================================================================
PropertiesPanel::BoolComponent::BoolComponent (const juce::String& name, const juce::Value& sharedValue,
                                               const juce::StringArray& texts, int preferredHeight)
    : PropertiesPanelProperty (name, preferredHeight), stateTexts (texts), value (sharedValue),
      look (KvLook::getInstance())
{
    setLookAndFeel (look.get());
    value.addListener (this);
}

PropertiesPanel::BoolComponent::~BoolComponent()
{
    value.removeListener (this);
    setLookAndFeel (nullptr);
}

std::unique_ptr<PropertiesPanelProperty> PropertiesPanel::BoolComponent::createCopy()
{
    return std::make_unique<BoolComponent> (getName(), value, stateTexts);
}

bool PropertiesPanel::BoolComponent::hitTest (int x, int y)
{
    // Clicks count only in the value area and only when this row and its parent are enabled;
    // elsewhere hitTest fails so the click reaches whatever lies beneath.
    const bool enabled = isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
    return enabled && getValueArea().contains (x, y);
}

void PropertiesPanel::BoolComponent::mouseUp (const juce::MouseEvent&)
{
    // Writes the inverse into the shared Value, so every holder of that value sees the change; the
    // direct repaint updates this row at once.
    value = ! isOn();
    repaint();
}

void PropertiesPanel::BoolComponent::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void PropertiesPanel::BoolComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void PropertiesPanel::BoolComponent::valueChanged (juce::Value&)
{
    repaint();
}

void PropertiesPanel::BoolComponent::paintValue (juce::Graphics& g, bool dimWhenDisabled)
{
    const bool on = isOn();
    const auto area = getValueArea().toFloat();
    // Highlight shows when on (alpha 0.9) or hovered while off (alpha 0.7).
    if (on || isMouseOver (false))
    {
        g.setColour (findColour (juce::TextButton::buttonColourId).withMultipliedAlpha (on ? 0.9f : 0.7f));
        g.fillPath (makeRowShape (area, cornerF, false, isFirstInGroup, false, isLastInGroup));
    }
    const bool disabled = ! isEnabled() || (getParentComponent() != nullptr && ! getParentComponent()->isEnabled());
    auto colour = findColour (ColourKeys::panelText);
    // Disabled rows draw their state text at half alpha, only when the caller asks for dimming.
    if (dimWhenDisabled && disabled)
        colour = colour.withAlpha ((juce::uint8) 0x80);
    // Index 0 is the off text and 1 the on text; a missing entry draws as an empty string.
    drawTextSized (g, stateTexts[on ? 1 : 0], area, colour, stateTextHeight, juce::Justification::centred);
}

void PropertiesPanel::BoolComponent::paint (juce::Graphics& g)
{
    // The value part is painted first, then the base paint draws on top of it.
    paintValue (g, true);
    PropertiesPanelProperty::paint (g);
}

//==============================================================================
PropertiesPanel::ActionComponent::ActionComponent (std::function<void()> a, const juce::String& iconGlyph,
                                                   const juce::String& name, bool top, bool bottom)
    : PropertiesPanelProperty (name), action (std::move (a)), icon (iconGlyph), roundTop (top), roundBottom (bottom)
{
    fullWidth = true;
}

std::unique_ptr<PropertiesPanelProperty> PropertiesPanel::ActionComponent::createCopy()
{
    // The copy gets the same action, icon, name and corner flags.
    return std::make_unique<ActionComponent> (action, icon, getName(), roundTop, roundBottom);
}

void PropertiesPanel::ActionComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PropertiesPanel::ActionComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PropertiesPanel::ActionComponent::mouseUp (const juce::MouseEvent&)
{
    if (action)
        action();
}

void PropertiesPanel::ActionComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The icon sits in a square as wide as the row is tall; the name takes the rest, e.g. 600 by
    // 30 gives a 30-wide icon box and 570 for text.
    const int s = juce::jmin (w, h);
    if (hovered)
    {
        g.setColour (findColour (ColourKeys::panelBackgroundActive));
        g.fillPath (makeRowShape (getLocalBounds().toFloat(), cornerF, roundTop, roundTop, roundBottom, roundBottom));
    }
    const auto colour = findColour (ColourKeys::panelText);
    drawIconGlyph (g, icon, { 0, 0, s, h }, colour, 12);
    drawTextInRect (g, getName(), s, 0, w - s, h, colour, Fonts::styleDefault, 15, juce::Justification::centredLeft);
}

//==============================================================================
PropertiesPanel::PropertiesPanel()
{
    auto ownedHolder = std::make_unique<PropertyHolderComponent> (*this);
    holder = ownedHolder.get();
    // The viewport owns and deletes the holder; the raw pointer is kept only for access.
    viewport.setViewedComponent (ownedHolder.release(), true);
    viewport.setInterceptsMouseClicks (false, true);
    viewport.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    // Neither the panel nor its viewport takes clicks itself; only their children do.
    setInterceptsMouseClicks (false, true);
}

PropertiesPanel::~PropertiesPanel() = default;

void PropertiesPanel::addSection (const juce::String& title,
                                  std::vector<std::unique_ptr<PropertiesPanelProperty>> rows)
{
    // The first section replaces the empty-text message paint drew, so that area is repainted.
    if (holder->sections.empty())
        repaint();
    auto section = std::make_unique<SectionComponent> (*this, title, std::move (rows));
    holder->addAndMakeVisible (*section);
    holder->sections.push_back (std::move (section));
    updateLayout();
    sendChangeMessage();
}

void PropertiesPanel::clear()
{
    // An empty panel clears without laying out or sending a change.
    if (holder->sections.empty())
        return;
    holder->sections.clear();
    updateLayout();
    repaint();
    sendChangeMessage();
}

PropertiesPanel::SectionComponent* PropertiesPanel::findSection (const juce::String& title) const
{
    for (auto& section : holder->sections)
        if (section->getTitle() == title)
            return section.get();
    return nullptr;
}

void PropertiesPanel::paint (juce::Graphics& g)
{
    if (! holder->sections.empty())
        return;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.setFont (14.0f);
    g.drawText (emptyText, juce::Rectangle<int> (0, 0, getWidth(), 30), juce::Justification::centred, true);
}

void PropertiesPanel::resized()
{
    // The viewport starts one pixel down and its height never goes below zero.
    viewport.setBounds (0, 1, getWidth(), juce::jmax (0, getHeight() - 1));
    updateLayout();
}

void PropertiesPanel::updateLayout()
{
    const int width = viewport.getMaximumVisibleWidth();
    holder->layout (width, viewport.getMaximumVisibleHeight());
    // Laying out can show or hide the vertical scrollbar, which changes the visible width, so the
    // holder is laid out again at the new width.
    if (viewport.getMaximumVisibleWidth() != width)
        holder->layout (viewport.getMaximumVisibleWidth(), viewport.getMaximumVisibleHeight());
    // Calls resized on every section even when its bounds did not change, so rows follow changes
    // of the panel's width or contentWidth.
    for (auto& section : holder->sections)
        section->resized();
}

} // namespace cmn
