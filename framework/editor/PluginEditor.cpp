/*
 * Implements the plugin editor. It builds either a full view or a compact view, and it also keeps
 * a toolbar, a right panel and a sliding side menu whose list rows it serves as model. The full
 * view has a main panel with a movable, collapsible control panel frame, a status bar and a corner
 * or border resizer. The compact view is a fixed-size strip scaled by a chosen factor.
 * Construction sets up rendering, a v-blank-driven poll pulse, size limits and the theme. openView
 * then restores the saved size, and initialiseView builds the view mode the processor holds, as
 * every later mode switch does.
 */
#include "framework/editor/PluginEditor.h"

#include "plugin_base/threads/PolledAsyncUpdater.h"
#include "plugin_base/ui/DisplayRefreshFallback.h"
#include "framework/editor/PluginStatusBar.h"

#include "framework/editor/CompactViewMainPanel.h"
#include "framework/dialogs/Dialog.h"
#include "framework/resources/Fonts.h"
#include "framework/dialogs/FullClientDialog.h"
#include "framework/look/HostedKeyboardFocus.h"
#include "framework/core/IAppAdapter.h"
#include "framework/meters/IRenderer.h"
#include "framework/editor/MainMenuContent.h"
#include "framework/editor/MainMenuHeader.h"
#include "framework/online/PluginLatestVersionUserDialog.h"
#include "framework/resources/Themes.h"
#include "plugin_base/state/UIState.h"
#include "plugin_base/ui/XErrorFilter.h"

#include <cmath>
#if defined(__GLIBC__)
    #include <malloc.h>
#endif

namespace cmn
{

// Shared by every editor in the process. Once a compact view has made a version checker with the
// flag set, no later editor makes one.
std::atomic<bool> PluginEditor::versionCheckerCreated { false };

namespace
{
// Extra room around the control panel in the full view's minimum size; see getSizeLimits.
constexpr int fullViewMinWidthMargin = 120;
constexpr int fullViewMinHeightMargin = 200;
// Upper bound on each side of the full view.
constexpr int maxEditorSize = 10000;
constexpr float menuFontScale = 1.1f;
// Menu rows are this many times the menu font height: 14 x 1.1 x 2.5 is about 38.5, rounded to a
// whole pixel.
constexpr float menuRowScale = 2.5f;
// Wait after the side menu hides before the editor lays itself out again.
constexpr int menuRelayoutDelayMs = 250;

/** A stored proportion, usable only when finite; kept within 0..1. */
float storedProportion (const kvb::UIState* ui, const char* key, float fallback)
{
    // Without a UI state the fallback is used. NaN also gives the fallback, and 1.7 becomes 1.
    const float v = ui != nullptr ? ui->getFloat (key, fallback) : fallback;
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : fallback;
}
} // namespace

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      pluginProcessor (p),
      settings (SettingsFile::getInstance())
{
    // Kept for the editor's lifetime and released after the render manager in the destructor;
    // applyThemeAndFont themes it.
    lookHolder = KvLook::getInstance();
    // Meters, spectra and scope draw on a render thread into images that the window shows
    // through its ordinary painting: no frame takes the host's message thread, no OpenGL
    // context is made per editor, and a display without OpenGL draws the same.
    // Before the host puts this editor on a window, which reads its v-blank pace then.
    kvb::DisplayRefreshFallback::apply();
    renderManager = std::make_unique<RenderManager> (RenderManager::ContextCreatedCallback {}, RenderManager::Backend::software);

    // The process's shared poll of asynchronous updates rides this window's v-blanks, which
    // come anyway, instead of waking the message thread on a timer of its own.
    pollPulse = std::make_unique<kvb::VBlankTimer> (*this, [] { kvb::PolledAsyncUpdater::pulse(); });
    // With the timer fallback off, pulses come only from this window's v-blanks.
    pollPulse->setFallsBackToTimer (false);
    pollPulse->startTimer (1);
    // In a host's window the fields get the keyboard only once the window asks for it.
    if (! isStandaloneWrapper())
    {
        HostedKeyboardFocus::watchEditor (*this);
        // The host may destroy its window before this editor: X errors of this module's own
        // connections must not reach the host's handler.
        kvb::XErrorFilter::addJuceConnection();
        kvb::XErrorFilter::addOwnConnection (RenderManager::getWindowCheckConnection());
    }

    // The minimum starts at 800 x 600, and the maximum is raised to at least that, so the range is
    // never inverted.
    constrainer = std::make_unique<juce::ComponentBoundsConstrainer>();
    setConstrainer (constrainer.get());
    constrainer->setMinimumSize (800, 600);
    constrainer->setMaximumSize (juce::jmax (800, constrainer->getMaximumWidth()),
                                 juce::jmax (600, constrainer->getMaximumHeight()));
    // The editor sizes itself (view, scale, its own resize handle) and the host's window follows
    // it: a VST3 host told that it may resize the view keeps its window at least as large as it
    // first was (Ardour) and then forces that size onto a smaller view.
    setResizable (false, false);

    if (! isStandaloneWrapper())
        setResizersVisible (true);

    // Makes the shared look the default and tells every desktop component, so windows that are
    // already open restyle too.
    juce::LookAndFeel::setDefaultLookAndFeel (KvLook::getCurrent());
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i))
            c->sendLookAndFeelChange();

    auto themeName = settings->getString ("theme_name");
    if (! settings->getThemeTree (themeName).isValid())
    {
        // An unknown theme is replaced in the file too, so the next instance starts clean.
        themeName = getBuiltInThemeNames()[0];
        settings->setValue ("theme_name", themeName);
        settings->save();
    }
    // Forced, so the theme and font are applied even when they match the current theme.
    applyThemeAndFont (themeName, true);

    // Under the editor's own look the tooltip window is made non-opaque; otherwise it takes the
    // editor's look. The last argument is true only outside the standalone wrapper.
    tooltips = std::make_unique<kvb::HoverTooltipWindow> (*this, [this] (juce::TooltipWindow& window)
                                                          {
                                                              if (dynamic_cast<KvLook*> (&getLookAndFeel()) != nullptr)
                                                                  window.setOpaque (false);
                                                              else
                                                                  window.setLookAndFeel (&getLookAndFeel());
                                                          },
                                                          ! isStandaloneWrapper());

    // The menu font must exist before createSidePanel, which derives the row height from it.
    if (auto* fonts = Fonts::getCurrent())
        menuFont = fonts->getSemiBoldFont().withHeight (14.0f * menuFontScale);
    else
        menuFont = juce::Font (14.0f * menuFontScale);

    fillMenuItems();
    createSidePanel();

    toolbar = std::make_unique<PluginToolbar> (*this);
    addAndMakeVisible (*toolbar);
    // The right panel starts hidden. resized still places it at the right edge but takes its width
    // only when it is visible.
    rightPanel = std::make_unique<PluginRightPanel> (this);
    addChildComponent (*rightPanel);

    // Registered last and removed first in the destructor; settingChanged restyles the editor when
    // the theme or font changes.
    settings->addListener (this);
}

PluginEditor::~PluginEditor()
{
    settings->removeListener (this);
    HostedKeyboardFocus::unwatchEditor (*this);

    // Only this editor's modal components end: another instance's dialogs stay open. Their
    // contents go now, while the processor they may use still lives.
    FullClientDialog::endModalComponentsIn (*this);
    Dialog::closeChildDialogs (*this);

    // The tooltip window goes, and this component's look is cleared, before the child components
    // are torn down.
    tooltips.reset();
    setLookAndFeel (nullptr);

    // The constrainer, the resizers and then the editor's link to the constrainer are cleared. The
    // resizers were built with a raw pointer to the constrainer.
    constrainer.reset();
    borderResizer.reset();
    cornerResizer.reset();
    setConstrainer (nullptr);
    // Members are cleared one by one in this order rather than left to their declaration order.
    versionChecker.reset();
    statusBar.reset();
    controlPanel.reset();
    controlPanelFrame.reset();
    mainPanel.reset();
    menuItems.clear();
    toolbar.reset();
    rightPanel.reset();
    sidePanel.reset();
    // Last: every component that registered with it is gone now.
    renderManager.reset();
    lookHolder.reset();

#if defined(__GLIBC__)
    // What the editor held is freed, but glibc keeps freed pages in its arenas (one per thread
    // that allocated): hosts open and close editors all day, so the pages go back once it is gone.
    juce::MessageManager::callAsync ([] { malloc_trim (0); });
#endif
}

//==============================================================================
int PluginEditor::getMenuLogoResourceId() const
{
    return IAppAdapter::getInstance()->getLogoResourceId();
}

void PluginEditor::getSizeLimits (int& minW, int& minH, int& maxW, int& maxH) const
{
    maxW = maxEditorSize;
    maxH = maxEditorSize;
    // With a control panel the minimum is its size plus the margins. A 400 x 300 panel gives 520 x
    // 500 in a host and 520 x 600 in a standalone app. Without one the minimum is 1024 x 600, and
    // the maximum is always 10000 on each side.
    if (controlPanel != nullptr)
    {
        minW = controlPanel->getWidth() + fullViewMinWidthMargin;
        minH = juce::JUCEApplicationBase::isStandaloneApp() ? 600 : controlPanel->getHeight() + fullViewMinHeightMargin;
        return;
    }
    minW = 1024;
    minH = 600;
}

std::unique_ptr<juce::Component> PluginEditor::createStatusBar()
{
    return std::make_unique<PluginStatusBar> (*this, pluginProcessor);
}

std::unique_ptr<PluginPanel> PluginEditor::createMainPanel()
{
    return std::make_unique<PluginPanel> (this);
}

std::unique_ptr<PluginLatestVersionChecker> PluginEditor::createVersionChecker()
{
    return std::make_unique<PluginLatestVersionChecker>();
}

void PluginEditor::checkForLatestUpdate()
{
    // The connectivity probe runs on the checker's worker, so the editor never freezes.
    if (versionChecker == nullptr || versionChecker->isCheckInProgress())
        return;
    // Given this editor, whose latestVersionCheckFinished shows the result.
    versionChecker->checkForLatestVersion (this);
}

void PluginEditor::latestVersionCheckFinished (PluginLatestVersionChecker* checker)
{
    // A null checker shows nothing.
    if (checker != nullptr)
        PluginLatestVersionUserDialog::showCheckResult (*checker, *this, IAppAdapter::getInstance()->getProductTitle());
}

juce::String PluginEditor::getUpdateDocumentUrl()
{
    return PluginLatestVersionChecker::configuredAddresses().documentUrl;
}

bool PluginEditor::isStandaloneWrapper() const
{
    // Compares the adapter's stored wrapper type with a fixed value. Window lookup, resizers,
    // tooltips, Tab handling and the Settings entry all branch on this test.
    return IAppAdapter::getInstance()->wrapperType.load() == 6;
}

juce::DocumentWindow* PluginEditor::findStandaloneWindow() const
{
    // A parent document window is looked for only in the standalone wrapper. Elsewhere this
    // returns null, so callers leave any window alone.
    return isStandaloneWrapper() ? findParentComponentOfClass<juce::DocumentWindow>() : nullptr;
}

//==============================================================================
void PluginEditor::fillMenuItems()
{
    // Rebuilt from scratch each time. Settings is listed only in the standalone wrapper (the
    // adapter's test) and Quit only when running as a standalone app (JUCE's test).
    menuItems.clear();
    if (isStandaloneWrapper())
        menuItems.push_back ({ "Settings...", [this] { FullClientDialog::showSettingsDialog (this); } });
    menuItems.push_back ({ "Check for latest update...", [this] { checkForLatestUpdate(); } });
    menuItems.push_back ({ "About...", [this] { FullClientDialog::showAboutPanel (this); } });
    if (juce::JUCEApplicationBase::isStandaloneApp())
        menuItems.push_back ({ "Quit", [] {
                                  // Quit goes through the application's systemRequestedQuit, and
                                  // nothing happens when there is no application instance.
                                  if (auto* app = juce::JUCEApplicationBase::getInstance())
                                      app->systemRequestedQuit();
                              } });
}

void PluginEditor::createSidePanel()
{
    sidePanel = std::make_unique<PluginSidePanel> ("Panel");
    sidePanel->shadowWidth = 0;
    sidePanel->setDismissOverlayEnabled (true);
    sidePanel->animate = true;

    // The header is handed to the panel as a raw pointer. The title bar height is read from its
    // default size first.
    auto* header = new MainMenuHeader (*this);
    sidePanel->titleBarHeight = header->getHeight();
    sidePanel->setTitleBarComponent (header);

    const int rowHeight = juce::roundToInt (menuFont.getHeight() * menuRowScale);
    sidePanel->setContent (new MainMenuContent (*this, rowHeight));

    addAndMakeVisible (*sidePanel);

    // Moving the panel lays the editor out again, so the layout follows the slide.
    sidePanel->onPanelMove = [this] { resized(); };
    // When shown, the editor lays itself out at once and moves accessibility focus onto the panel
    // unless the panel has it. When hidden, the relayout comes after a delay and is skipped if the
    // editor has been deleted by then.
    sidePanel->onPanelShowHide = [this] (bool shown)
    {
        if (shown)
        {
            resized();
            if (auto* handler = sidePanel->getAccessibilityHandler())
                if (! handler->hasFocus (false))
                    handler->grabFocus();
            return;
        }
        juce::Timer::callAfterDelay (menuRelayoutDelayMs, [safe = juce::Component::SafePointer<PluginEditor> (this)]
                                     {
                                         if (safe != nullptr)
                                             safe->resized();
                                     });
    };
}

//==============================================================================
bool PluginEditor::isCompactView() const
{
    // Any view mode above 0 counts as compact. initialiseView tests < 1 and resized tests >= 1,
    // which agree for whole-number modes.
    return pluginProcessor.getViewMode() > 0;
}

void PluginEditor::setViewMode (bool compact)
{
    // Does nothing when the mode is already the requested one, so the view is not rebuilt.
    // toggleViewMode always rebuilds.
    if (compact == isCompactView())
        return;
    pluginProcessor.setViewMode (compact ? 1 : 0);
    initialiseView();
}

void PluginEditor::toggleViewMode()
{
    pluginProcessor.setViewMode (isCompactView() ? 0 : 1);
    initialiseView();
}

void PluginEditor::hideFloatingWindows()
{
    // The preset UI's floating windows (search, save) close when the view is rebuilt; the
    // "floating_window" property finds them without knowing their classes.
    auto hideIn = [] (juce::Component* parent)
    {
        if (parent == nullptr)
            return;
        // Only direct children of the editor and of its top-level component are checked, not
        // deeper descendants.
        for (auto* child : parent->getChildren())
            if (child->getProperties().getWithDefault ("floating_window", false))
                child->setVisible (false);
    };
    hideIn (this);
    if (auto* top = getTopLevelComponent(); top != this)
        hideIn (top);
}

void PluginEditor::openView()
{
    // Starts at 1024 x 600. A saved size of exactly -1 x -1 is replaced by getDefaultSize, and any
    // other pair is passed on as it is.
    setSize (1024, 600);
    auto [w, h] = pluginProcessor.getSavedEditorSize();
    if (w == -1 && h == -1)
    {
        const auto d = getDefaultSize();
        w = d.x;
        h = d.y;
    }
    setSize (w, h);
    initialiseView();
}

void PluginEditor::initialiseView()
{
    // viewBuilt stays false while the view is built, so resized does not store the sizes it passes
    // through as wnd_width and wnd_height.
    viewBuilt = false;
    hideFloatingWindows();

    // The status bar is made once and kept across view switches, hidden until a view shows it.
    if (statusBar == nullptr)
        if ((statusBar = createStatusBar()) != nullptr)
            addChildComponent (*statusBar);

    // A presets component is given to the toolbar only when the toolbar has none of its own.
    if (toolbar != nullptr && ! toolbar->hasOwnPresetsComp())
        toolbar->setPresetsComp (createPresetsComponent());

    if (pluginProcessor.getViewMode() < 1)
        buildFullView();
    else
        buildCompactView();

    viewBuilt = true;
    // With false, a checker is made only if none exists and the process-wide flag is unset.
    createVersionCheckerIfAllowed (false);

    setWantsKeyboardFocus (true);
    resized();
    repaint();
}

void PluginEditor::createVersionCheckerIfAllowed (bool setFlag)
{
    // Skips when this editor already has a checker or the flag is set. With setFlag true, the flag
    // is claimed before creating, so later editors make none.
    if (versionChecker != nullptr || versionCheckerCreated.load())
        return;
    if (setFlag)
        versionCheckerCreated = true;
    versionChecker = createVersionChecker();
}

void PluginEditor::buildFullView()
{
    // The full view runs at the host's scale alone, without the stored view scale.
    viewScaleInEffect = 1.0f;
    applyEditorScale();

    if (statusBar != nullptr)
        statusBar->setVisible (true);

    mainPanel = createMainPanel();
    if (mainPanel != nullptr)
    {
        mainPanel->panelCreated();
        addAndMakeVisible (*mainPanel);
    }

    controlPanelFrame.reset();
    controlPanel = createControlPanel();
    if (controlPanel != nullptr)
    {
        createControlPanelControls (*controlPanel);
        controlPanelFrame = createControlPanelFrame (*this, *controlPanel);
        // Without a frame the panel itself sits over the main panel.
        addAndMakeVisible (controlPanelFrame != nullptr ? *controlPanelFrame : *controlPanel);
    }

    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    getSizeLimits (minW, minH, maxW, maxH);
    // The limits are clamped so that the minimum is non-negative and the maximum is never below
    // it.
    constrainer->setMinimumSize (juce::jmax (0, minW), juce::jmax (0, minH));
    constrainer->setMaximumSize (juce::jmax (constrainer->getMinimumWidth(), maxW),
                                 juce::jmax (constrainer->getMinimumHeight(), maxH));

    const auto [w, h] = pluginProcessor.getSavedEditorSize();
    // The saved size is clamped into the limits. Saved 900 x 500 with a 1024 x 600 minimum gives
    // 1024 x 600, and a saved width of 12000 gives 10000.
    const int width = w < minW ? minW : juce::jmin (w, maxW);
    const int height = h < minH ? minH : juce::jmin (h, maxH);

    // The user may resize the standalone window in the full view but not in the compact view.
    if (auto* window = findStandaloneWindow())
        window->setResizable (true, false);

    setSize (width, height);
    setResizersVisible (true);
    setWantsKeyboardFocus (true);
}

void PluginEditor::buildCompactView()
{
    // The compact view applies the stored view scale on top of the host's scale.
    viewScaleInEffect = pluginProcessor.getViewScale();
    applyEditorScale();

    if (statusBar != nullptr)
        statusBar->setVisible (false);

    mainPanel = std::make_unique<CompactViewMainPanel> (this);
    mainPanel->panelCreated();
    addAndMakeVisible (*mainPanel);

    controlPanelFrame.reset();
    controlPanel = createCompactControlPanel();
    if (controlPanel != nullptr)
    {
        createControlPanelControls (*controlPanel);
        // No frame in the compact view; resized centres the panel at the top.
        addAndMakeVisible (*controlPanel);
    }

    applyCompactSizeLimits();
    // A scale chosen on a larger screen is kept in the settings but not used where it would
    // put the window past the screen's edges.
    if (const auto fitting = getLargestFittingScale(); viewScaleInEffect > fitting)
    {
        viewScaleInEffect = fitting;
        applyEditorScale();
    }
    createVersionCheckerIfAllowed (true);
}

void PluginEditor::applyCompactSizeLimits()
{
    // A missing strip counts as 0 x 0.
    const int w = controlPanel != nullptr ? controlPanel->getWidth() : 0;
    int h = controlPanel != nullptr ? controlPanel->getHeight() : 0;
    // The toolbar and status bar heights are added only while they are visible. The status bar is
    // hidden in the compact view, so it adds nothing there.
    if (toolbar != nullptr && toolbar->isVisible())
        h += toolbarHeight;
    if (statusBar != nullptr && statusBar->isVisible())
        h += statusBarHeight;

    constrainer->setMinimumSize (juce::jmax (0, w), juce::jmax (0, h));
    // The maximum is never below the minimum. A strip 500 wide and 200 high gets a 500 x 200
    // minimum and an 800 x 600 maximum.
    constrainer->setMaximumSize (juce::jmax (constrainer->getMinimumWidth(), juce::jmax (w, 800)),
                                 juce::jmax (constrainer->getMinimumHeight(), juce::jmax (w, 600)));

    if (auto* window = findStandaloneWindow())
        window->setResizable (false, false);

    // The editor is sized exactly to the strip and the resizers are hidden, so only scaling
    // changes the compact size.
    setSize (w, h);
    setResizersVisible (false);
}

//==============================================================================
void PluginEditor::setScaleFactor (float newScale)
{
    // Non-finite or non-positive host scales fall back to 1.
    hostScale = std::isfinite (newScale) && newScale > 0.0f ? newScale : 1.0f;
    applyEditorScale();
}

void PluginEditor::applyEditorScale()
{
    // The transform scale is the host's scale times the view scale, so 1.5 x 2 = 3. It is pushed
    // only when it changes, so repeated calls cause no transform updates.
    const float total = hostScale * viewScaleInEffect;
    if (juce::approximatelyEqual (total, appliedScale))
        return;
    appliedScale = total;
    juce::AudioProcessorEditor::setScaleFactor (total);
}

float PluginEditor::largestScaleFitting (juce::Rectangle<int> unscaledSize, juce::Rectangle<int> area)
{
    // Walks the toolbar's scales from the last one back and returns the first that fits both ways.
    // For a 500 x 200 strip in a 1200 x 800 area, 3 fails (1500 > 1200) and 2 passes (1000 x 400).
    // If none fits, the first entry is returned.
    for (auto it = PluginToolbar::menuScales.rbegin(); it != PluginToolbar::menuScales.rend(); ++it)
        if ((float) unscaledSize.getWidth() * *it <= (float) area.getWidth()
            && (float) unscaledSize.getHeight() * *it <= (float) area.getHeight())
            return *it;
    return PluginToolbar::menuScales.front();
}

float PluginEditor::getLargestFittingScale() const
{
    // Only the standalone compact view is limited by the screen; elsewhere the cap is the last
    // menu scale.
    if (! isStandaloneWrapper() || ! isCompactView())
        return PluginToolbar::menuScales.back();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // Uses the display under the editor while it is showing, otherwise the primary display.
    // Without any display the cap is the last menu scale.
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : nullptr;
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return PluginToolbar::menuScales.back();
    // Local bounds are the unscaled size, because the transform leaves them unchanged.
    return largestScaleFitting (getLocalBounds(), display->userArea);
}

void PluginEditor::setViewScale (float scale)
{
    // The request is capped before the comparison, so a scale too large for the screen becomes the
    // largest one that fits.
    scale = juce::jmin (scale, getLargestFittingScale());
    if (! isCompactView() || juce::approximatelyEqual (scale, viewScaleInEffect))
        return;
    // Stored through the processor and read back, so the scale in effect is whatever the processor
    // keeps.
    pluginProcessor.setViewScale (scale);
    viewScaleInEffect = pluginProcessor.getViewScale();
    applyEditorScale();
    // The refit runs asynchronously after the scale change, and only if the editor still exists.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginEditor> (this)]
                                     {
                                         if (safe != nullptr)
                                             safe->refitCompactSize();
                                     });
}

void PluginEditor::refitCompactSize()
{
    // No size nudge to make the window notice the scale: the transform change already told the
    // host's wrapper and the standalone window, and a nudge would reach the host as two more
    // size requests, one pixel apart.
    applyCompactSizeLimits();
    resized();
}

//==============================================================================
void PluginEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    const bool compact = pluginProcessor.getViewMode() >= 1;
    if (viewBuilt && ! compact)
    {
        // Only the full view's size is saved, and only once a view is built, so building and
        // compact sizes never overwrite it.
        pluginProcessor.setUIProperty ("wnd_width", W);
        pluginProcessor.setUIProperty ("wnd_height", H);
    }

    auto r = getLocalBounds();
    if (toolbar != nullptr && toolbar->isVisible())
    {
        // The toolbar spans from toolbarLeft to toolbarRightMargin short of the right edge. The
        // height taken from the layout is capped by the editor's height.
        toolbar->setBounds (toolbarLeft, 0, W - toolbarLeft - toolbarRightMargin, toolbarHeight);
        r.removeFromTop (juce::jmin (H, toolbarHeight));
    }
    if (statusBar != nullptr && statusBar->isVisible())
        statusBar->setBounds (r.removeFromBottom (juce::jmin (r.getHeight(), statusBarHeight)));
    if (rightPanel != nullptr)
    {
        const int pw = rightPanel->getWidth();
        // The right panel keeps its own width and is always positioned, but it takes area from the
        // main panel only while it is visible.
        rightPanel->setBounds (r.getRight() - pw, r.getY(), pw, r.getHeight());
        if (rightPanel->isVisible())
            r.removeFromRight (juce::jmin (r.getWidth(), pw));
    }

    if (auto* window = findStandaloneWindow())
        if (auto* maximise = window->getMaximiseButton())
            maximise->setEnabled (! compact);

    if (! compact)
    {
        setMainPanelBounds (r);
        placeControlPanelFrame();
    }
    else
    {
        if (mainPanel != nullptr)
            mainPanel->setBounds (r);
        if (controlPanel != nullptr)
        {
            const int cw = controlPanel->getWidth(), ch = controlPanel->getHeight();
            // The strip is centred horizontally at the top of the area: a 500-wide strip in an
            // 800-wide area starts 150 pixels in.
            controlPanel->setBounds (r.getX() + (r.getWidth() - cw) / 2, r.getY(), cw, juce::jmax (ch, 0));
        }
    }

    // Standalone, the border resizer covers the whole editor. Hosted, the corner resizer sits
    // resizerSize - 1 pixels in from the bottom-right corner, so one pixel lies past each edge.
    if (isStandaloneWrapper() && borderResizer != nullptr)
        borderResizer->setBounds (0, 0, W, H);
    else if (cornerResizer != nullptr)
        cornerResizer->setBounds (W - (resizerSize - 1), H - (resizerSize - 1), resizerSize, resizerSize);

    repaint();
}

void PluginEditor::setMainPanelBounds (juce::Rectangle<int> area)
{
    if (mainPanel != nullptr)
        mainPanel->setBounds (area);
}

juce::Point<float> PluginEditor::getRelativePositionInMainPanel (juce::Point<int> screenPoint) const
{
    if (controlPanel == nullptr)
        return {};
    // Proportions are taken against the main panel, or the editor when there is none. Each axis is
    // clamped to 0..1, and a side of size zero gives 0, so a point 300 pixels into a 1200-wide
    // panel gives x = 0.25.
    const juce::Component* area = mainPanel != nullptr ? static_cast<const juce::Component*> (mainPanel.get()) : this;
    const auto local = area->getLocalPoint (nullptr, screenPoint);
    auto proportion = [] (int v, int size)
    { return size > 0 ? juce::jlimit (0.0f, 1.0f, (float) v / (float) size) : 0.0f; };
    return { proportion (local.x, area->getWidth()), proportion (local.y, area->getHeight()) };
}

void PluginEditor::setControlPanelPosition (juce::Point<int> screenPoint)
{
    // The control panel moves only in the full view.
    if (pluginProcessor.getViewMode() > 0)
        return;
    const auto p = getRelativePositionInMainPanel (screenPoint);
    // Stored as UI properties, which placeControlPanelFrame reads back at once and on later
    // layouts.
    pluginProcessor.setUIProperty ("ctrl.x", (double) p.x);
    pluginProcessor.setUIProperty ("ctrl.y", (double) p.y);
    placeControlPanelFrame();
}

void PluginEditor::placeControlPanelFrame()
{
    // Positions the frame, or the bare control panel when there is no frame. Without stored values
    // it sits at the top centre (x 0.5, y 0.0).
    auto* frame = controlPanelFrame != nullptr ? controlPanelFrame.get() : controlPanel.get();
    if (frame == nullptr || pluginProcessor.getViewMode() > 0)
        return;

    // A host chunk may carry anything here: only finite values count, kept within 0..1.
    auto* ui = pluginProcessor.getUIState();
    const float x = storedProportion (ui, "ctrl.x", 0.5f);
    const float y = storedProportion (ui, "ctrl.y", 0.0f);

    const auto a = mainPanel != nullptr ? mainPanel->getBounds() : getLocalBounds();
    const int fw = frame->getWidth(), fh = frame->getHeight();
    // The stored proportion marks the frame's centre, which is then kept inside the area. For an
    // area 1000 wide at x 0 and a 400-wide frame, x = 0.5 gives left 300 and x = 0.95 gives
    // min(750, 600) = 600. A frame wider than the area is aligned to its right edge.
    const int left = juce::jmin (juce::jmax (a.getX(), a.getX() + juce::roundToInt ((float) a.getWidth() * x) - fw / 2),
                                 a.getRight() - fw);
    const int top = juce::jmin (juce::jmax (a.getY(), a.getY() + juce::roundToInt ((float) a.getHeight() * y) - fh / 2),
                                a.getBottom() - fh);
    frame->setTopLeftPosition (left, top);
}

//==============================================================================
void PluginEditor::setResizersVisible (bool show)
{
    // Hiding keeps the resizers, so they can be shown again later.
    if (! show)
    {
        if (cornerResizer != nullptr)
            cornerResizer->setVisible (false);
        if (borderResizer != nullptr)
            borderResizer->setVisible (false);
        return;
    }

    // Hosted editors get a corner resizer working on the editor, and standalone ones a border
    // resizer working on the top-level window. Each is created once and afterwards only shown.
    if (! isStandaloneWrapper())
    {
        if (cornerResizer != nullptr)
            cornerResizer->setVisible (true);
        else
        {
            cornerResizer = std::make_unique<CornerResizer> (this, constrainer.get());
            cornerResizer->setAlwaysOnTop (true);
            addAndMakeVisible (*cornerResizer);
        }
    }
    else
    {
        if (borderResizer != nullptr)
            borderResizer->setVisible (true);
        else
        {
            borderResizer = std::make_unique<BorderResizer> (getTopLevelComponent(), constrainer.get());
            borderResizer->setAlwaysOnTop (true);
            addAndMakeVisible (*borderResizer);
        }
    }
    // The layout pass places the resizer that was just created or shown.
    resized();
}

//==============================================================================
void PluginEditor::applyThemeAndFont (const juce::String& themeName, bool force)
{
    // An unknown theme name falls back to the first built-in theme.
    const auto current = settings->getThemeTree (getCurrentThemeName());
    auto wanted = settings->getThemeTree (themeName);
    if (! wanted.isValid())
        wanted = settings->getThemeTree (getBuiltInThemeNames()[0]);

    // Skipped when not forced and the wanted tree is the same as, or equivalent to, the current
    // one; the font is then not reapplied either.
    if (! force && current.isValid() && (wanted == current || wanted.isEquivalentTo (current)))
        return;

    // The theme is applied first, then the font from settings, then a look-and-feel change that
    // reaches every child.
    applyTheme (*lookHolder, wanted);
    setDefaultFont (settings->getString ("default_font"));
    sendLookAndFeelChange();
}

void PluginEditor::settingChanged (const juce::String& key, const juce::var& newValue)
{
    if (key == "theme_name")
        applyThemeAndFont (newValue.toString(), false);
    else if (key == "default_font")
        applyThemeAndFont (getCurrentThemeName(), true); // the same theme, the new font
}

//==============================================================================
void PluginEditor::excludeRendererAreas (juce::Graphics& g, juce::Component& self)
{
    // Walks all descendants. Every visible, showing IRenderer other than self has its bounds,
    // converted into self's coordinates, cut out of the clip, so self paints around it.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            if (c != &self && dynamic_cast<IRenderer*> (c) != nullptr && c->isVisible() && c->isShowing())
                g.excludeClipRegion (self.getLocalArea (c, c->getLocalBounds()));
            visit (*c);
        }
    };
    for (auto* child : getChildren())
        visit (*child);
}

//==============================================================================
int PluginEditor::getNumRows()
{
    return (int) menuItems.size();
}

void PluginEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A row counts as hovered when the mouse is over the menu list and on that row. Without menu
    // content it never is.
    const bool over = [&]
    {
        auto* content = sidePanel != nullptr ? dynamic_cast<MainMenuContent*> (sidePanel->getContent()) : nullptr;
        if (content == nullptr)
            return false;
        auto& list = content->getList();
        const auto mouse = list.getMouseXYRelative();
        return list.isMouseOver (true) && list.getRowContainingPosition (mouse.x, mouse.y) == row;
    }();

    // Hover wins over selection for the fill colour. Rows that are neither selected nor hovered
    // stay unfilled, so the list background shows.
    if (selected || over)
        g.fillAll (findColour (over ? ColourKeys::toolbarHover : ColourKeys::toolbarBackground));

    if (row >= 0 && row < (int) menuItems.size())
    {
        g.setFont (menuFont);
        g.setColour (findColour (ColourKeys::toolbarText));
        // The text is inset 12 pixels on each side, and the width and height are kept
        // non-negative.
        g.drawText (menuItems[(size_t) row].text, 12, 0, juce::jmax (0, width - 24), juce::jmax (0, height),
                    juce::Justification::centredLeft, true);
    }
}

void PluginEditor::selectedRowsChanged (int lastRowSelected)
{
    if (sidePanel != nullptr)
    {
        // A click closes the menu and clears the selection at once, so choosing the same row again
        // counts as a new selection.
        sidePanel->showOrHide (false);
        if (auto* content = dynamic_cast<MainMenuContent*> (sidePanel->getContent()))
            content->getList().deselectAllRows();
    }

    if (lastRowSelected < 0 || lastRowSelected >= (int) menuItems.size())
        return;

    // The action runs later on the message thread. The index is checked again there, because the
    // editor may be gone or its items refilled by then.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginEditor> (this), lastRowSelected]
                                     {
                                         if (safe == nullptr || lastRowSelected >= (int) safe->menuItems.size())
                                             return;
                                         if (auto action = safe->menuItems[(size_t) lastRowSelected].action)
                                             action();
                                     });
}

juce::MouseCursor PluginEditor::getMouseCursorForRow (int)
{
    return juce::MouseCursor::PointingHandCursor;
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ColourKeys::toolbarBackground));
}

bool PluginEditor::keyPressed (const juce::KeyPress& key)
{
    // In a host Tab moves no focus onto a knob or a switch, where Return or space would then
    // act; an in-editor window (the save form) keeps its own order.
    if (! isStandaloneWrapper() && key.isKeyCode (juce::KeyPress::tabKey)
        && ! HostedKeyboardFocus::isInKeyKeepingWindow (getCurrentlyFocusedComponent()))
        return true;
    // Ctrl+Down expands a collapsed frame and Ctrl+Up collapses an expanded one. Other keys, or no
    // frame, pass on.
    if (controlPanelFrame == nullptr || ! key.getModifiers().isCtrlDown())
        return false;
    const bool collapsed = isControlPanelFrameCollapsed();
    if (key.getKeyCode() == juce::KeyPress::downKey && collapsed)
    {
        setControlPanelFrameCollapsed (false);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::upKey && ! collapsed)
    {
        setControlPanelFrameCollapsed (true);
        return true;
    }
    return false;
}

void PluginEditor::parentHierarchyChanged()
{
    // The editor is attached to the render manager while it is showing or on the desktop, and
    // detached once it is neither.
    if (isShowing() || isOnDesktop())
    {
        renderManager->attachTo (*this);
        if (isShowing())
            grabKeyboardFocus();
        if (auto* window = findStandaloneWindow())
            if (auto* maximise = window->getMaximiseButton())
                maximise->setEnabled (! isCompactView());
    }
    else
    {
        renderManager->detach();
    }
}

void PluginEditor::broughtToFront()
{
    // A field inside that has the keys (a preset name being typed) keeps them when the window
    // comes to the front.
    if ((isShowing() || isOnDesktop()) && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void PluginEditor::parentSizeChanged()
{
    // Only in the standalone wrapper does a change in the parent's size lay the editor out again.
    if (isStandaloneWrapper())
        resized();
}

} // namespace cmn
