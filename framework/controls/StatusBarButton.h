#pragma once

#include "framework/look/CallOutLauncher.h"
#include "framework/look/LookWithCurrentTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
class PluginProcessor;

/** A status-bar button: an icon glyph and a value text, and a click that opens a call-out popup
    inside `owner` (the editor). The popup is owned by the button's launcher, so it never
    outlives the button. Message thread, except setValueTextAsync.
*/
class StatusBarButton : public juce::Component,
                        public juce::SettableTooltipClient,
                        private juce::AsyncUpdater
{
public:
    class ParameterFloatSelector;
    class ParameterChoiceSelector;
    class SelectorPopup;

    /** An empty tooltip leaves the tooltip unset. */
    StatusBarButton (juce::Component& owner, const juce::String& tooltip);
    ~StatusBarButton() override;

    /** A new popup for the call-out box, or null for none. */
    virtual std::unique_ptr<juce::Component> createPopup() = 0;

    void setIconGlyph (const juce::String& glyph);
    const juce::String& getIconGlyph() const noexcept { return iconGlyph; }

    /** Stores the text and repaints. */
    void setValueText (const juce::String& text);
    const juce::String& getValueText() const noexcept { return valueText; }

    /** Any thread (parameter listeners run on the audio thread): flags the value text as stale;
        it is computed again with computeValueText on the message thread. Only the first call
        while an update is pending posts anything. */
    void setValueTextAsync() noexcept;

    /** True while this button's popup is shown. */
    bool isPopupOpen() const noexcept { return launcher.isOpen(); }
    /** The box of the popup shown now, or null. */
    juce::CallOutBox* getCallOutBox() const noexcept { return launcher.getBox(); }
    /** Deletes an open popup now. Subclasses whose popup refers to their own members call it
        first in their destructors. */
    void closePopup() { launcher.close(); }
    /** Opens the popup as a click does. */
    void openPopup();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Layout of the drawing, for tests and subclasses. */
    static constexpr int glyphBoxWidth = 21;
    static constexpr float glyphHeight = 16.0f;
    static constexpr float textHeight = 14.0f;

protected:
    /** The value text for the current state; message thread. The default keeps the text. */
    virtual juce::String computeValueText() { return valueText; }

    /** True while hovered or while the popup is open: the highlighted look. */
    bool isHighlighted() const;

    juce::Component& owner;

private:
    void handleAsyncUpdate() override;

    CallOutLauncher launcher;
    // Set when a box was just launched: the mouse-up of the click that dismisses the box then
    // comes without its press (the box took that) and must not open it again.
    bool popupLaunched = false;
    juce::String iconGlyph;
    juce::String valueText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBarButton)
};

//==============================================================================
/** A horizontal slider bound to a float parameter of the processor's main tree, drawn as a groove
    with a rounded thumb. Relative drags only; double-click and Alt-click return to the
    parameter's default. */
class StatusBarButton::ParameterFloatSelector : public juce::Slider
{
public:
    ParameterFloatSelector (juce::Component& owner, PluginProcessor& processor, const juce::String& parameterId);
    ~ParameterFloatSelector() override;

    bool isBound() const noexcept { return attachment != nullptr; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The thumb's rectangle for the current value. */
    juce::Rectangle<float> getThumbBounds();

    static constexpr int inset = 18;
    static constexpr int defaultWidth = 100, defaultHeight = 28;

private:
    juce::Component& owner;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterFloatSelector)
};

//==============================================================================
/** A row of connected buttons, one per choice of a choice parameter (or one toggle for a bool
    parameter), bound to the processor's main tree. The buttons follow the parameter on the
    message thread whichever thread changed it. */
class StatusBarButton::ParameterChoiceSelector : public juce::Component,
                                                 private juce::AudioProcessorParameter::Listener,
                                                 private juce::AsyncUpdater
{
public:
    /** The buttons' font: SemiBold at min(0.6 x button height, 14). */
    class ButtonsLnF : public LookWithCurrentTheme
    {
    public:
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    };

    ParameterChoiceSelector (juce::Component& owner, PluginProcessor& processor, const juce::String& parameterId);
    /** Bound to the given parameter: buttons for a choice or a bool parameter, none otherwise. */
    ParameterChoiceSelector (juce::Component& owner, juce::RangedAudioParameter* parameter);
    ~ParameterChoiceSelector() override;

    /** Called from the message loop after the parameter changed. */
    std::function<void()> onChange;

    int getNumButtons() const noexcept { return (int) buttons.size(); }
    juce::TextButton* getButton (int index) const { return buttons[(size_t) index].get(); }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    void resized() override;

    static constexpr int defaultWidth = 100, defaultHeight = 28;
    static constexpr int buttonInset = 4;

private:
    void addButton (const juce::String& text, bool on, std::function<void()> click);
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    std::unique_ptr<ButtonsLnF> buttonsLnF;
    juce::Component& owner;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    juce::RangedAudioParameter* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterChoiceSelector)
};

//==============================================================================
/** The popup layout the dry/wet and oversampling controls share: selectors stacked top to
    bottom, each named one under a title row, with a separating line after each. */
class StatusBarButton::SelectorPopup : public juce::Component
{
public:
    /** Called first thing in the destructor. */
    std::function<void()> onClose;

    ~SelectorPopup() override;

    int getFullHeight() const noexcept { return fullHeight; }
    const std::vector<juce::Component*>& getItems() const noexcept { return items; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int titleHeight = 24;
    static constexpr int margin = 4;

protected:
    SelectorPopup (juce::Component& owner, int popupWidth);

    /** Runs onClose once. Subclasses call it first in their destructors, while their selectors
        still exist. */
    void callOnClose();

    /** Adds a selector visible and appends it to the items. */
    void addItem (juce::Component& item);
    /** Computes the full height and takes popupWidth x fullHeight. */
    void finishItems();
    /** Called by resized after the item at `index` got its bounds, with the running y. */
    virtual void itemPlaced (int /*index*/, int /*y*/) {}

    juce::Component& owner;
    const int popupWidth;
    int fullHeight = 0;

private:
    std::vector<juce::Component*> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorPopup)
};

} // namespace cmn
