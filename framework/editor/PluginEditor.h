#pragma once

#include "framework/core/IDialogHost.h"
#include "framework/look/KvLook.h"
#include "framework/look/MouseRateReducedComponent.h"
#include "framework/online/PluginLatestVersionChecker.h"
#include "framework/editor/PluginPanel.h"
#include "framework/audio/PluginProcessor.h"
#include "framework/editor/PluginRightPanel.h"
#include "framework/editor/PluginSidePanel.h"
#include "framework/editor/PluginToolbar.h"
#include "framework/meters/RenderManager.h"
#include "framework/resources/SettingsFile.h"
#include "plugin_base/ui/HoverTooltipWindow.h"
#include "plugin_base/ui/VBlankTimer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace cmn
{

/** The framework's editor: toolbar, main panel, the control panel in its movable frame and the
    status bar in the full view; toolbar and a fixed control strip in the compact view, drawn at a
    chosen scale. It owns the sliding main menu, the tooltip window and the render manager, and
    follows the settings file's theme and default font. Message thread.

    The editor's scale is its own: host factor x view scale (compact view only), applied through
    setScaleFactor, so instances never rescale each other. */
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::ListBoxModel,
                     public juce::FileDragAndDropTarget,
                     public SettingsFile::Listener,
                     public PluginLatestVersionChecker::Listener,
                     public IDialogHost
{
public:
    struct MenuItem
    {
        juce::String text;
        std::function<void()> action;
    };

    class MainMenuHeader;
    class MainMenuContent;

    static constexpr int toolbarHeight = 32;
    static constexpr int statusBarHeight = 32;
    static constexpr int resizerSize = 18;
    static constexpr int toolbarLeft = 15;
    static constexpr int toolbarRightMargin = 95;

    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    //==============================================================================
    virtual int getMenuLogoResourceId() const;
    /** The size the creator uses before the view is built. */
    virtual juce::Point<int> getDefaultSize() const { return { 1024, 800 }; }
    /** Full-view limits. */
    virtual void getSizeLimits (int& minW, int& minH, int& maxW, int& maxH) const;
    virtual std::unique_ptr<PluginPanel> createMainPanel();
    /** The full view's control panel; null for none. A plain component here: the panel and
        frame classes (framework/panels/) sit above the editor and include it. */
    virtual std::unique_ptr<juce::Component> createControlPanel() = 0;
    /** The compact view's strip; null for none (see createControlPanel). */
    virtual std::unique_ptr<juce::Component> createCompactControlPanel() { return {}; }
    /** The movable frame around the control panel; null for none (see createControlPanel). */
    virtual std::unique_ptr<juce::Component> createControlPanelFrame (PluginEditor&, juce::Component&) { return {}; }
    virtual std::vector<MenuItem>& getMenuItems() { return menuItems; }
    virtual void setMainPanelBounds (juce::Rectangle<int> area);
    /** Remembers where the frame's centre should be (a screen point) and places the frame. */
    virtual void setControlPanelPosition (juce::Point<int> screenPoint);
    virtual void placeControlPanelFrame();

    /** The status bar along the bottom of the full view. */
    virtual std::unique_ptr<juce::Component> createStatusBar();
    /** Seam: the toolbar's preset bar; null gives an empty placeholder. The product supplies its
        preset bar here. */
    virtual std::unique_ptr<juce::Component> createPresetsComponent() { return {}; }
    /** Seam: runs the control panel's control creation once it is built. */
    virtual void createControlPanelControls (juce::Component&) {}
    /** Seam: collapse state of the control-panel frame, for Ctrl+Up/Down. */
    virtual bool isControlPanelFrameCollapsed() const { return false; }
    virtual void setControlPanelFrameCollapsed (bool) {}
    /** Builds the latest-version checker. It reads the update document's address (see
        getUpdateDocumentUrl) and the probe addresses anew at each check. */
    virtual std::unique_ptr<PluginLatestVersionChecker> createVersionChecker();
    /** The main menu's "Check for latest update...": starts a check unless there is no checker
        or one is running. */
    virtual void checkForLatestUpdate();
    /** Shows the check's result over the editor. */
    void latestVersionCheckFinished (PluginLatestVersionChecker* checker) override;

    //==============================================================================
    /** The creator's opening sequence: 1024 x 600, then the saved size (or the default size when
        none was saved), then the view. */
    void openView();
    void initialiseView();
    bool isCompactView() const;
    void setViewMode (bool compact);
    void toggleViewMode();
    /** Compact view only: stores the scale and applies it to this editor (in the standalone, at
        most the largest scale that fits the screen). */
    void setViewScale (float scale);
    /** The largest offered scale at which the compact view fits the user area of the screen the
        standalone window is on (the main one before it shows); in a host, the largest offered. */
    float getLargestFittingScale() const;
    /** Of the offered scales, the largest one at which a compact view of this unscaled size fits
        the area, or the smallest offered when none does. */
    static float largestScaleFitting (juce::Rectangle<int> unscaledSize, juce::Rectangle<int> area);
    void refitCompactSize();
    /** A screen point as proportions of the main panel, each within 0..1. */
    juce::Point<float> getRelativePositionInMainPanel (juce::Point<int> screenPoint) const;
    void applyCompactSizeLimits();
    void setResizersVisible (bool show);
    void applyThemeAndFont (const juce::String& themeName, bool force);
    /** Keeps a software paint of `self` off the areas other renderers draw with OpenGL. */
    void excludeRendererAreas (juce::Graphics& g, juce::Component& self);

    /** The host's display factor (HiDPI), as the wrapper reports it. */
    void setScaleFactor (float newScale) override;
    float getHostScale() const noexcept { return hostScale; }
    /** This editor's own view scale: the compact view's chosen scale, 1 in the full view. */
    float getViewScaleInEffect() const noexcept { return viewScaleInEffect; }
    /** Host factor x view scale: what the editor is drawn at. */
    float getTotalScale() const noexcept { return hostScale * viewScaleInEffect; }

    /** The update document's address for this product, with the settings file's override. */
    static juce::String getUpdateDocumentUrl();
    /** Set by the first compact build in the process that made a checker. */
    static std::atomic<bool> versionCheckerCreated;

    //==============================================================================
    PluginProcessor& getPluginProcessor() const noexcept { return pluginProcessor; }
    RenderManager& getRenderManager() noexcept { return *renderManager; }
    PluginSidePanel* getSidePanel() const noexcept { return sidePanel.get(); }
    PluginRightPanel* getRightPanel() const noexcept { return rightPanel.get(); }
    PluginToolbar* getToolbar() const noexcept { return toolbar.get(); }
    PluginPanel* getMainPanel() const noexcept { return mainPanel.get(); }
    juce::Component* getControlPanelFrame() const noexcept { return controlPanelFrame.get(); }
    juce::Component* getControlPanel() const noexcept { return controlPanel.get(); }
    juce::Component* getStatusBar() const noexcept { return statusBar.get(); }
    juce::Component* getCornerResizer() const noexcept { return cornerResizer.get(); }
    juce::Component* getBorderResizer() const noexcept { return borderResizer.get(); }
    juce::ComponentBoundsConstrainer& getSizeConstrainer() noexcept { return *constrainer; }
    bool hasVersionChecker() const noexcept { return versionChecker != nullptr; }
    PluginLatestVersionChecker* getVersionChecker() const noexcept { return versionChecker.get(); }
    bool isViewBuilt() const noexcept { return viewBuilt; }
    const juce::Font& getMenuFont() const noexcept { return menuFont; }

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::MouseCursor getMouseCursorForRow (int row) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    juce::AudioProcessorEditor& getDialogHostEditor() noexcept override { return *this; }
    void parentHierarchyChanged() override;
    void parentSizeChanged() override;
    void broughtToFront() override;

    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    void settingChanged (const juce::String& key, const juce::var& newValue) override;

private:
    void buildFullView();
    void buildCompactView();
    void fillMenuItems();
    void createSidePanel();
    void applyEditorScale();
    void hideFloatingWindows();
    bool isStandaloneWrapper() const;
    juce::DocumentWindow* findStandaloneWindow() const;
    void createVersionCheckerIfAllowed (bool setFlag);

    PluginProcessor& pluginProcessor;
    std::shared_ptr<SettingsFile> settings;
    std::unique_ptr<RenderManager> renderManager;
    std::unique_ptr<kvb::HoverTooltipWindow> tooltips;
    std::unique_ptr<kvb::VBlankTimer> pollPulse;
    std::unique_ptr<PluginSidePanel> sidePanel;
    std::unique_ptr<PluginRightPanel> rightPanel;
    std::unique_ptr<PluginToolbar> toolbar;
    juce::Font menuFont;
    std::vector<MenuItem> menuItems;
    bool viewBuilt = false;
    std::unique_ptr<PluginPanel> mainPanel;
    std::unique_ptr<juce::Component> controlPanelFrame;
    std::unique_ptr<juce::Component> controlPanel;
    std::unique_ptr<juce::Component> statusBar;
    std::unique_ptr<PluginLatestVersionChecker> versionChecker;
    std::shared_ptr<KvLook> lookHolder;
    std::unique_ptr<CornerResizer> cornerResizer;
    std::unique_ptr<BorderResizer> borderResizer;
    std::unique_ptr<juce::ComponentBoundsConstrainer> constrainer;

    float hostScale = 1.0f;
    float viewScaleInEffect = 1.0f;
    float appliedScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

} // namespace cmn
