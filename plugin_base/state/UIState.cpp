/*
 * Keeps editor settings as properties of the holder's "ui_state" tree: getters fall back to
 * defaults when a property is absent, view mode and scale are limited to allowed values, and an
 * attached component is sized from the stored width and height, then writes each resize back.
 */
#include "plugin_base/state/UIState.h"

#include <cmath>

namespace kvb
{

namespace
{
const juce::Identifier widthId { "width" }, heightId { "height" }, viewModeId { "view_mode" }, viewScaleId { "view_scale" };
}

UIState::UIState (NonParamsValueTreeState& h, int w, int hgt)
    : holder (h), defaultWidth (w), defaultHeight (hgt)
{
    // An invalid tree would drop every setProperty; giving the holder a tree here lets writes land
    // before any state is restored.
    if (! holder.state.isValid())
        holder.state = juce::ValueTree (treeType);
}

UIState::~UIState()
{
    if (attached != nullptr)
        attached->removeComponentListener (this);
}

int UIState::getInt (const juce::Identifier& name, int defaultValue) const
{
    return holder.state.hasProperty (name) ? (int) holder.state.getProperty (name) : defaultValue;
}

float UIState::getFloat (const juce::Identifier& name, float defaultValue) const
{
    return holder.state.hasProperty (name) ? (float) (double) holder.state.getProperty (name) : defaultValue;
}

bool UIState::getBool (const juce::Identifier& name, bool defaultValue) const
{
    return holder.state.hasProperty (name) ? (bool) holder.state.getProperty (name) : defaultValue;
}

void UIState::setProperty (const juce::Identifier& name, const juce::var& value)
{
    holder.state.setProperty (name, value, nullptr);
}

int UIState::sanitiseViewMode (const juce::var& value)
{
    const auto d = (double) value;
    // Any finite value of 1 or more is compact; NaN, infinities and values below 1 read as full,
    // so 2.7 gives 1 and 0.5 gives 0.
    return std::isfinite (d) && d >= 1.0 ? 1 : 0;
}

float UIState::sanitiseViewScale (const juce::var& value)
{
    const auto d = (double) value;
    for (auto s : offeredScales)
        if (std::abs (d - s) < 1.0e-3)
            return (float) s;
    return 1.0f;
}

int UIState::getViewMode() const
{
    return holder.state.hasProperty (viewModeId) ? sanitiseViewMode (holder.state.getProperty (viewModeId)) : 0;
}

float UIState::getViewScale() const
{
    return holder.state.hasProperty (viewScaleId) ? sanitiseViewScale (holder.state.getProperty (viewScaleId)) : 1.0f;
}

void UIState::attach (juce::Component* component)
{
    // Only the first non-null component is attached; later calls keep it until it is deleted.
    if (attached != nullptr || component == nullptr)
        return;

    attached = component;
    attached->addComponentListener (this);
    // Registered first, so if this setBounds changes the size, the width and height, defaults
    // included, are written back.
    attached->setBounds (getStoredBounds());
}

juce::Rectangle<int> UIState::getStoredBounds() const
{
    if (holder.state.hasProperty (widthId) && holder.state.hasProperty (heightId))
        return { 0, 0, (int) holder.state.getProperty (widthId), (int) holder.state.getProperty (heightId) };
    return { 0, 0, defaultWidth, defaultHeight };
}

void UIState::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (wasResized)
        storeSize (component.getBounds());
}

void UIState::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    if (attached == &component)
        attached = nullptr;
}

void UIState::storeSize (juce::Rectangle<int> bounds)
{
    setProperty (widthId, bounds.getWidth());
    setProperty (heightId, bounds.getHeight());
}

} // namespace kvb
