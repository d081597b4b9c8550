#pragma once

#include "plugin_base/state/NonParamsValueTreeState.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvb
{

/** The per-instance editor state in the "ui_state" tree: sizes, panel position, view mode
    and view scale. Message thread. */
class UIState : public juce::ComponentListener
{
public:
    static constexpr const char* treeType = "ui_state";
    /** The view scales the editor offers. */
    static constexpr double offeredScales[] = { 0.75, 1.0, 1.25, 1.5 };

    UIState (NonParamsValueTreeState& holder, int defaultWidth, int defaultHeight);
    ~UIState() override;

    int getInt (const juce::Identifier& name, int defaultValue) const;
    float getFloat (const juce::Identifier& name, float defaultValue) const;
    bool getBool (const juce::Identifier& name, bool defaultValue) const;
    void setProperty (const juce::Identifier& name, const juce::var& value);

    /** "view_mode" limited to the two views: 0 full, 1 compact. */
    int getViewMode() const;
    /** "view_scale" limited to the offered scales; anything else reads as 1. */
    float getViewScale() const;

    /** Outside data (host chunks, the settings file) may hold anything. */
    static int sanitiseViewMode (const juce::var& value);
    static float sanitiseViewScale (const juce::var& value);

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;
    virtual void attach (juce::Component* component);

    juce::Rectangle<int> getStoredBounds() const;
    void storeSize (juce::Rectangle<int> bounds);

private:
    NonParamsValueTreeState& holder;
    int defaultWidth, defaultHeight;
    juce::Component* attached = nullptr;

    JUCE_DECLARE_NON_COPYABLE (UIState)
};

} // namespace kvb
