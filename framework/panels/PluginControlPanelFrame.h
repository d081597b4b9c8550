#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class PluginControlPanel;
class PluginEditor;

/** The movable, collapsible frame around the full view's control panel: a thin header with a
    grip and an "Expand"/"Collapse" button; collapsed, it shrinks to a logo tile keeping its
    right edge and top. The state persists as "ctrl.min". Message thread.
*/
class PluginControlPanelFrame : public juce::Component
{
public:
    class CollapseButton : public juce::TextButton
    {
    public:
        explicit CollapseButton (PluginControlPanelFrame& frame);
        ~CollapseButton() override;

        /** 2 x height plus the wider of the two texts in the bold font. */
        int getIdealWidth (int height) const;
        void setCollapsedState (bool c);
        bool isCollapsedState() const noexcept { return collapsed; }
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        void clicked() override;

        static constexpr const char* expandText = "Expand";
        static constexpr const char* collapseText = "Collapse";

    private:
        PluginControlPanelFrame& frame;
        bool collapsed = false;
        std::unique_ptr<juce::Drawable> expandedIcon, collapsedIcon;
    };

    /** The panel becomes a child; it stays the editor's. */
    PluginControlPanelFrame (PluginEditor* editor, PluginControlPanel& panel);
    ~PluginControlPanelFrame() override;

    virtual int getCollapsedWidth() const { return 120; }
    virtual int getCollapsedHeight() const { return 100; }

    void setCollapsed (bool collapsed);
    bool isCollapsed() const noexcept { return collapsed; }
    /** Applies the size of the current state, the right edge and top kept. */
    void updateSize();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    CollapseButton& getCollapseButton() noexcept { return *collapseButton; }
    PluginControlPanel& getPanel() noexcept { return panel; }
    int getHeaderHeight() const noexcept { return headerHeight; }

    static constexpr juce::uint32 headerColour = 0xff2c353e;
    static constexpr juce::uint32 collapsedFillColour = 0xff17212b;
    static constexpr int shadowMargin = 4;
    static constexpr int focusDelayMs = 1000;
    static constexpr int gripResourceId = 64011;

private:
    void moveTo (juce::Point<int> screenCentre);

    PluginEditor* editor;
    PluginControlPanel& panel;
    juce::DropShadow shadow { juce::Colour (0x66000000), 19, { 2, 2 } };
    std::unique_ptr<CollapseButton> collapseButton;
    int headerHeight = 20;
    bool collapsed = false;
    juce::Point<int> dragAnchor;
    std::unique_ptr<juce::Drawable> grip;
    juce::Image logo, sizedLogo;

    JUCE_DECLARE_NON_COPYABLE (PluginControlPanelFrame)
};

} // namespace cmn
