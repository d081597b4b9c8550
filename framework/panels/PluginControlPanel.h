#pragma once

#include "framework/controls/ParamControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace cmn
{
class PluginEditor;
class PluginProcessor;

/** True when the main mouse source is a touch screen; worked out once per process. */
bool isTouchInput();
/** Tests stand in for a touch screen (or a mouse again with std::nullopt). */
void overrideTouchInput (std::optional<bool> touch);

/** The base of every control panel: paints its background scaled to its size, owns the
    parameter controls and places them by their strips' relative rectangles, moves itself (or
    its frame) when dragged in the full view, and calls onLongPress on a touch long press or a
    right click. Message thread.
*/
class PluginControlPanel : public juce::Component,
                           private juce::Timer
{
public:
    /** The editor gives the processor. */
    PluginControlPanel (PluginEditor* editor, juce::Image background, float scale);
    /** A panel on its own (no editor): the processor given directly. */
    PluginControlPanel (PluginEditor* editor, PluginProcessor& processor, juce::Image background, float scale);
    ~PluginControlPanel() override;

    /** Builds and binds the controls; called once after construction. */
    virtual void createControls() = 0;
    /** A touch long press or a right click. */
    virtual void onLongPress() = 0;

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    PluginEditor* getEditor() const noexcept { return editor; }
    PluginProcessor& getProcessor() const noexcept { return processor; }
    float getScale() const noexcept { return scale; }
    const juce::OwnedArray<ParamControlBase>& getControls() const noexcept { return controls; }
    juce::Drawable* getSeasonalOverlay() const noexcept { return seasonalOverlay.get(); }
    /** The cached background at device pixels; null before the first paint. */
    const juce::Image& getScaledBackground() const noexcept { return scaledBackground; }

    /** The overlay's common resource id for a local date, -1 for none: late December and late
        October carry one. */
    static int seasonalOverlayIdFor (const juce::Time& localDate);
    /** Tests fix the date panels see when they are built (std::nullopt: the clock again). */
    static void overrideCurrentDate (std::optional<juce::Time> date);

    static constexpr juce::uint32 emptyBackgroundColour = 0xff17212b;
    static constexpr int longPressMs = 750;
    static constexpr int longPressSlopPx = 5;
    static constexpr int dismissMenusDelayMs = 250;

protected:
    juce::OwnedArray<ParamControlBase> controls;

    /** The long-press timer is the panel's own; subclasses cannot restart it by mistake. */
    void timerCallback() override;

private:
    /** Full view: ask the editor to move the panel's frame centre there. */
    void moveTo (juce::Point<int> screenCentre);

    PluginEditor* editor;
    PluginProcessor& processor;
    juce::Point<int> dragAnchor;
    juce::Image background;
    juce::Image scaledBackground;
    int backgroundWidth = 0, backgroundHeight = 0;
    float scale = 1.0f;
    std::unique_ptr<juce::Drawable> seasonalOverlay;

    JUCE_DECLARE_NON_COPYABLE (PluginControlPanel)
};

} // namespace cmn
