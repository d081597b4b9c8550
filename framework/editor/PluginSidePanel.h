#pragma once

#include "framework/look/DismissButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{

/** A panel that slides in from the left (or right) edge of its parent over everything else, with
    a translucent cover behind it that closes it on a click. Escape, its dismiss button and
    dragging it back close it too. Message thread. */
class PluginSidePanel : public juce::Component,
                        private juce::ComponentListener,
                        private juce::ChangeListener
{
public:
    /** The translucent cover of the parent behind the panel. */
    class DismissComponent : public juce::Component,
                             private juce::ComponentListener
    {
    public:
        static constexpr juce::uint32 colourArgb = 0x80000000;

        explicit DismissComponent (PluginSidePanel& panel);
        ~DismissComponent() override;

        /** Covers the parent while the panel is inside it (or when forced), else shrinks to nothing. */
        void updateBounds (bool force);

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        void componentMovedOrResized (juce::Component&, bool, bool) override { updateBounds (false); }

        PluginSidePanel& panel;
    };

    static constexpr juce::uint32 bodyArgb = 0xff17212b;
    static constexpr int slideMs = 250;

    explicit PluginSidePanel (const juce::String& title);
    ~PluginSidePanel() override;

    /** Slides the panel in or out; nothing without a parent. */
    void showOrHide (bool show);
    void setContent (juce::Component* content);
    void setTitleBarComponent (juce::Component* component);
    void setDismissOverlayEnabled (bool enable);
    juce::Rectangle<int> calculateBoundsInParent (juce::Component& parent) const;

    bool isPanelShowing() const noexcept { return panelShowing; }
    juce::Component* getContent() const noexcept { return contentComponent.get(); }
    juce::Component* getTitleBarComponent() const noexcept { return titleBarComponent.get(); }
    DismissComponent* getDismissOverlay() const noexcept { return dismissOverlay.get(); }
    DismissButton* getDismissButton() const noexcept { return dismissButton.get(); }

    std::function<void()> onPanelMove;
    std::function<void (bool)> onPanelShowHide;

    bool isOnLeft = true;
    int panelWidth = 250;
    int shadowWidth = 15;
    int titleBarHeight = 30;
    bool animate = true;

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void moved() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void watchDesktopMouse (bool shouldWatch);

    juce::Component* parent = nullptr;
    juce::OptionalScopedPointer<juce::Component> titleBarComponent, contentComponent;
    juce::Label titleLabel { "titleLabel" };
    std::unique_ptr<DismissButton> dismissButton;
    juce::Rectangle<int> shadowArea;
    bool panelShowing = false;
    bool watchingDesktopMouse = false;
    juce::Rectangle<int> startingBounds;
    bool shouldResize = false;
    int amountMoved = 0;
    bool showDismissButton = true;
    bool dismissOverlayEnabled = true;
    std::unique_ptr<DismissComponent> dismissOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSidePanel)
};

} // namespace cmn
