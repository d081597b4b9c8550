#pragma once

#include "framework/resources/Themes.h"
#include "framework/core/WeakSingletonHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace cmn
{
class Fonts;

/** The one look of the framework: JUCE's widgets redrawn with rounded shapes, theme colours
    (looked up by `ColourKey` as custom colour ids), the embedded Inter cuts and cached soft
    shadows under everything that floats.

    A plain KvLook sets no colour of its own: theme keys read opaque black until a theme is
    applied (`applyTheme`). Components pick drawing variants through properties:
    - "Style": "Inspector" (combo box: arrow only), "InputSelector" and "PresetSelector"
      (combo box: own background colour, clicks pass through its label), "SliderObject"
      (linear slider: flat track, 4-pixel thumb);
    - "bold_text", "NoBackground", "NoOutline": their presence counts, not their value.

    Message thread only, except for the shared-instance functions.
*/
class KvLook : public juce::LookAndFeel_V4
{
public:
    static constexpr const char* styleProperty = "Style";
    static constexpr const char* boldTextProperty = "bold_text";
    static constexpr const char* noBackgroundProperty = "NoBackground";
    static constexpr const char* noOutlineProperty = "NoOutline";

    static constexpr int popupMenuBorderSize = 12;
    static constexpr int comboBoxMenuItemHeight = 22;
    static constexpr int callOutBoxBorderSize = 20;
    static constexpr int treeViewIndentSize = 36;

    KvLook();
    ~KvLook() override;

    /** The process-wide look from holder, made when none is alive; it lives while any returned
        pointer does. */
    static std::shared_ptr<KvLook> getSharedInstance (WeakSingletonHolder<KvLook>& holder);
    /** The process-wide look, made when none is alive. */
    static std::shared_ptr<KvLook> getInstance();
    /** The process-wide look while someone holds it (the editor does), else null. Never makes one. */
    static KvLook* getCurrent();

    /** Sets every key's colour, and the JUCE colour ids that follow from the keys, so plain
        JUCE components follow the theme too. */
    void applyColourMap (const std::unordered_map<ColourKey, juce::Colour>& themeColours);

    /** The embedded typefaces this look keeps loaded. */
    Fonts& getFonts() const noexcept { return *fonts; }

    /** The menu parent for a component: the nearest plug-in editor above it, so that menus
        open inside the plug-in window; null outside an editor. */
    static juce::Component* findMenuParent (juce::Component& component);

    /** The attributed text of a tooltip: a line "(key:) description" shows the key in SemiBold
        (colons dropped) and then the description; other lines are plain. Lines run on without
        separator. */
    juce::AttributedString createTooltipText (const juce::String& tipText) const;

    /** Where the keyboard shortcut caps of a menu item go, first token leftmost; the caps end
        at `right` and never reach left of `left`. */
    struct ShortcutCap
    {
        juce::String token;
        /** The cap's slot: the drawn cap is 2 narrower. */
        int slotWidth;
        juce::Rectangle<int> area;
    };
    std::vector<ShortcutCap> layoutShortcutCaps (const juce::String& shortcutKeyText, int left, int right,
                                                 int y, int height) const;

    /** The font drawButtonText uses for a text button. */
    juce::Font getButtonTextFont (juce::TextButton& button);

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    juce::Path getTickShape (float height) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;
    int getTreeViewIndentSize (juce::TreeView&) override;

    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getMenuWindowFlags() override;
    int getPopupMenuBorderSize() override;
    /** Debian's JUCE has no semi-transparent windows, so JUCE makes every menu opaque and
        fills it white; a menu inside the editor is made see-through again so its shadow
        margin shows the editor. */
    void preparePopupMenuWindow (juce::Component& menuWindow) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
    void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                        juce::ResizableWindow&) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                    juce::ResizableWindow&) override;

    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton,
                                        juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;

    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width,
                                         int height) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&,
                                   juce::Image& cachedImage) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;

    void drawLasso (juce::Graphics&, juce::Component& lassoComponent) override;

private:
    std::shared_ptr<Fonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvLook)
};

/** Applies a "Theme" tree of the settings file to the look and remembers its name as the
    current theme. A tree without "theme_name" (an invalid one too) changes nothing; a colour
    the tree lacks becomes transparent black. */
void applyTheme (KvLook& look, const juce::ValueTree& theme);

/** Installs the default sans-serif typeface of the default look, when that look is a KvLook:
    the embedded Inter Regular for "" or "Inter", else the system font of that name. */
void setDefaultFont (const juce::String& fontName);

} // namespace cmn
