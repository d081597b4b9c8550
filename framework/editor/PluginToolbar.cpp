/*
 * Builds, lays out and drives the editor's top toolbar. The constructor sets each button's glyph,
 * tooltip and click action, then listens to the processor's undo manager. updateButtonStates is
 * the one place that derives enabled, toggle and visible states from the undo and preset managers;
 * it runs from the constructor, undo changes, A/B actions and resized. resized centres the preset
 * bar and places the left and right button groups in the space around it. The mouse handlers drag
 * or maximise the top-level window, and only when isStandaloneWrapper holds.
 */
#include "framework/editor/PluginToolbar.h"

#include "framework/resources/BinResManager.h"
#include "framework/core/IAppAdapter.h"
#include "framework/editor/PluginEditor.h"
#include "framework/resources/SettingsFile.h"
#include "framework/resources/Themes.h"
#include "plugin_base/presets/PresetManager.h"

namespace cmn
{
namespace
{
// Sets the text, tooltip and glyphScale that MainToolbarButton draws with.
void setUpButton (MainToolbarButton& b, const char* glyph, const juce::String& tooltip, float glyphScale)
{
    b.setButtonText (glyph);
    b.setTooltip (tooltip);
    b.glyphScale = glyphScale;
}
} // namespace

// The fill starts from fillArgb, and pressed takes precedence over hover. Corner radii are one
// eighth of the width and height, so a 37×32 button gets about 4.6 and 4.
void PluginToolbar::InputMutedButtonLF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                                                            bool highlighted, bool down)
{
    auto colour = juce::Colour (fillArgb);
    if (down)
        colour = colour.darker (0.4f);
    else if (highlighted)
        colour = colour.brighter (0.4f);
    const auto bounds = button.getLocalBounds().toFloat();
    juce::Path p;
    p.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                           bounds.getWidth() / 8.0f, bounds.getHeight() / 8.0f, true, true, true, true);
    g.setColour (colour);
    g.fillPath (p);
}

PluginToolbar::PluginToolbar (PluginEditor& e) : editor (e)
{
    setOpaque (true);

    auto& processor = editor.getPluginProcessor();

    setUpButton (mainMenuButton, "!", "Main menu", 1.5f);
    mainMenuButton.onClick = [this]
    {
        // Opens the side panel only if the editor has one.
        if (auto* panel = editor.getSidePanel())
            panel->showOrHide (true);
    };

    // Undo and redo get no fixed tooltip; their undoTooltip and redoTooltip flags are set instead.
    setUpButton (undoButton, "6", {}, 1.5f);
    undoButton.undoTooltip = true;
    setUpButton (redoButton, "7", {}, 1.5f);
    redoButton.redoTooltip = true;
    // Undo and redo run after the click has returned, and only while the editor lives.
    undoButton.onClick = [this]
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginEditor> (&editor)]
                                         {
                                             if (safe != nullptr)
                                                 safe->getPluginProcessor().getUndoManager().undo();
                                         });
    };
    redoButton.onClick = [this]
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginEditor> (&editor)]
                                         {
                                             if (safe != nullptr)
                                                 safe->getPluginProcessor().getUndoManager().redo();
                                         });
    };

    setUpButton (stateAButton, "R", "Switch between two plug-in states", 1.5f);
    setUpButton (stateBButton, "T", "Switch between two plug-in states", 1.5f);
    // Clicking the state that is already current does nothing. Otherwise the preset manager, if
    // any, swaps A and B, and the toggles are refreshed so the other button lights.
    auto switchStates = [this] (MainToolbarButton& clicked)
    {
        if (clicked.getToggleState())
            return;
        if (auto* m = editor.getPluginProcessor().getPresetManager())
            m->switchABStates();
        updateButtonStates();
    };
    stateAButton.onClick = [this, switchStates] { switchStates (stateAButton); };
    stateBButton.onClick = [this, switchStates] { switchStates (stateBButton); };

    setUpButton (syncAToBButton, "S", "Sync settings between two plug-in states", 2.0f);
    setUpButton (syncBToAButton, "U", "Sync settings between two plug-in states", 2.0f);
    // Both sync buttons run the same action. updateButtonStates shows only the one that matches
    // the current slot, and resized gives both the same bounds.
    auto sync = [this]
    {
        kvb::syncPresetABStates (editor.getPluginProcessor());
        updateButtonStates();
    };
    syncAToBButton.onClick = sync;
    syncBToAButton.onClick = sync;

    for (auto* b : { &mainMenuButton, &undoButton, &redoButton, &stateAButton, &stateBButton, &syncAToBButton, &syncBToAButton })
        addAndMakeVisible (*b);

    presetsComp = std::make_unique<juce::Component> ("presetsPlaceholder");
    addAndMakeVisible (*presetsComp);

    setUpButton (compactViewButton, "c", "Switching to compact view", 1.5f);
    setUpButton (normalViewButton, "d", "Switching to normal view", 1.5f);
    // The view switch runs later on the message loop and is skipped if the toolbar has been
    // deleted by then.
    auto toggleView = [this]
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginToolbar> (this)]
                                         {
                                             if (safe != nullptr)
                                                 safe->editor.toggleViewMode();
                                         });
    };
    compactViewButton.onClick = toggleView;
    normalViewButton.onClick = toggleView;
    setUpButton (scaleButton, "e", "Set scale factor", 1.5f);
    scaleButton.onClick = [this] { showScaleMenu(); };
    for (auto* b : { &compactViewButton, &normalViewButton, &scaleButton })
        addAndMakeVisible (*b);

    // Added hidden through addChildComponent; resized places it only while it is visible.
    inputMutedButton = createSvgIconButton (64019, juce::Colours::white, juce::Colours::white, juce::Colours::white,
                                            juce::Colours::white, juce::Colours::white);
    inputMutedButton->setTooltip ("Audio input is muted to avoid feedback loop...");
    inputMutedButton->onClick = [] { juce::MessageManager::callAsync ([] {}); };
    addChildComponent (*inputMutedButton);
    inputMutedLF = std::make_unique<InputMutedButtonLF>();
    inputMutedButton->setLookAndFeel (inputMutedLF.get());

    // Keeps undo and redo enabled in step with the undo history; the destructor removes this
    // listener.
    processor.getUndoManager().addChangeListener (this);
    updateButtonStates();
}

PluginToolbar::~PluginToolbar()
{
    editor.getPluginProcessor().getUndoManager().removeChangeListener (this);
    // Clears the look-and-feel and frees the button before inputMutedLF, so the button never
    // refers to a destroyed look.
    inputMutedButton->setLookAndFeel (nullptr);
    inputMutedButton.reset();
    inputMutedLF.reset();
}

// The replacement takes the placeholder's current bounds, so it appears in place before the next
// resized. The move assignment releases the old component, and ownPresetsComp records the swap.
void PluginToolbar::setPresetsComp (std::unique_ptr<juce::Component> presets)
{
    if (presets == nullptr)
        return;
    const auto bounds = presetsComp->getBounds();
    presetsComp = std::move (presets);
    presetsComp->setBounds (bounds);
    addAndMakeVisible (*presetsComp);
    ownPresetsComp = true;
}

// True only when the wrapper type read from IAppAdapter equals 6; window maximise and drag
// handling depend on this.
bool PluginToolbar::isStandaloneWrapper()
{
    return IAppAdapter::getInstance()->wrapperType.load() == 6;
}

// Only broadcasts from the undo manager refresh the buttons.
void PluginToolbar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &editor.getPluginProcessor().getUndoManager())
        updateButtonStates();
}

// With no preset manager, state A counts as current: A is toggled on and the A-to-B sync button
// shows.
void PluginToolbar::updateButtonStates()
{
    auto& undo = editor.getPluginProcessor().getUndoManager();
    undoButton.setEnabled (undo.canUndo());
    redoButton.setEnabled (undo.canRedo());

    auto* presets = editor.getPluginProcessor().getPresetManager();
    const bool bCurrent = presets != nullptr && presets->currentABSlot();
    stateAButton.setToggleState (! bCurrent, juce::dontSendNotification);
    stateBButton.setToggleState (bCurrent, juce::dontSendNotification);
    syncAToBButton.setVisible (! bCurrent);
    syncBToAButton.setVisible (bCurrent);
}

// Counts as maximised only in the standalone wrapper. That means a full-screen or kiosk peer, or
// else the toggle state of an enclosing DocumentWindow's maximise button; with neither, the result
// is false.
bool PluginToolbar::isHostWindowMaximised() const
{
    if (! isStandaloneWrapper())
        return false;
    auto* top = getTopLevelComponent();
    if (top == nullptr)
        return false;
    if (auto* peer = top->getPeer())
        if (peer->isFullScreen() || peer->isKioskMode())
            return true;
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        if (auto* maximise = window->getMaximiseButton())
            return maximise->getToggleState();
    return false;
}

// Each slot is slotWidth wide: a button of c = H + 5 plus a gap of d. Example for W 800, H 32: c
// is 37 and d is 9. The menu button takes 0 to 37 plus its gap, so x0 = 46 and r = 754.
void PluginToolbar::resized()
{
    const int W = getWidth(), H = getHeight();
    const int c = H + 5;
    const int d = slotWidth - c;

    int r = W;
    const int menuWidth = juce::jmin (r, c);
    mainMenuButton.setBounds (0, 0, menuWidth, H);
    r -= menuWidth;
    r -= juce::jmin (r, d);
    const int x0 = W - r;

    const int f0 = slotWidth * 5; // undo, redo, A, B and the shared sync slot
    const int g0 = slotWidth * 2; // scale and the shared view-switch slot

    // The preset bar's width is twice the smaller free space between the centre and either button
    // group, capped at presetBarMaxWidth, and the bar is centred. Example: min(400−46−230,
    // 46+754−400−92) = 124, so l = 248 and o = 276.
    const int l = juce::jmin (presetBarMaxWidth, 2 * juce::jmin (W / 2 - x0 - f0, x0 + r - W / 2 - g0));
    const int o = (W - l) / 2;

    // The left group is centred between x0 and the preset bar. In the example, (276−46−230)/2 = 0,
    // so undo starts at 46, and the buttons are 37 wide and 9 apart.
    int t = x0 + (o - x0 - f0) / 2;
    int f = f0;
    auto placeLeft = [&] (juce::Component& b)
    {
        const int w = juce::jmax (0, juce::jmin (f, c));
        b.setBounds (t, 0, w, H);
        t += w;
        f -= w;
        const int gap = juce::jmax (0, juce::jmin (f, d));
        t += gap;
        f -= gap;
    };
    placeLeft (undoButton);
    placeLeft (redoButton);
    placeLeft (stateAButton);
    placeLeft (stateBButton);
    // Both sync buttons share the fifth slot. The call below reapplies which of them is visible.
    const int syncWidth = juce::jmax (0, juce::jmin (f, c));
    syncAToBButton.setBounds (t, 0, syncWidth, H);
    syncBToAButton.setBounds (t, 0, syncWidth, H);
    updateButtonStates();

    // The right group, g0 wide, is centred between the end of the preset bar and the right edge.
    // In the example, h = 524 + 184/2 = 616, so the group spans 616 to 708.
    const int h = o + l + (x0 + r - o - l - g0) / 2;
    int g = g0;
    // In compact view the scale button takes the rightmost slot, at 671 in the example, leaving g
    // = 46 and putting the view switch at 625. In normal view the switch takes the rightmost slot
    // itself.
    if (editor.isCompactView())
    {
        const int w = juce::jmax (0, juce::jmin (g, c));
        scaleButton.setBounds (h + g - w, 0, w, H);
        scaleButton.setVisible (true);
        g -= w;
        g -= juce::jmax (0, juce::jmin (g, d));
    }
    else
    {
        scaleButton.setVisible (false);
    }

    const int sw = juce::jmax (0, juce::jmin (g, c));
    const juce::Rectangle<int> switchBounds (h + g - sw, 0, sw, H);
    compactViewButton.setBounds (switchBounds);
    normalViewButton.setBounds (switchBounds);
    // Both view buttons share these bounds and at most one is visible. Both hide while the host
    // window is maximised, full screen or in kiosk mode.
    const bool maximised = isHostWindowMaximised();
    compactViewButton.setVisible (! maximised && ! editor.isCompactView());
    normalViewButton.setVisible (! maximised && editor.isCompactView());
    // When shown, the warning button takes the view switch's place.
    if (inputMutedButton->isVisible())
        inputMutedButton->setBounds (switchBounds);

    presetsComp->setBounds (o, 2, juce::jmax (l, 0), juce::jmax (H - 4, 0));
}

void PluginToolbar::paint (juce::Graphics& g)
{
    // Fills the background and draws a one-pixel outline along the bottom edge, or none at zero
    // height.
    g.fillAll (findColour (ColourKeys::toolbarBackground));
    const int line = juce::jmin (getHeight(), 1);
    g.setColour (findColour (ColourKeys::outline));
    g.fillRect (0, getHeight() - line, getWidth(), line);
}

// Item IDs are index + 1, because a PopupMenu result of 0 means dismissed. A scale stays enabled
// unless it exceeds largestFitting by more than 1e-4, which tolerates float rounding. The texts
// array must stay parallel to menuScales.
juce::PopupMenu PluginToolbar::createScaleMenu (float currentScale, float largestFitting)
{
    static const char* const texts[] = { "75%", "100%", "125%", "150%" };
    juce::PopupMenu menu;
    for (size_t i = 0; i < menuScales.size(); ++i)
        menu.addItem ((int) i + 1, texts[i], menuScales[i] <= largestFitting + 1.0e-4f,
                      juce::approximatelyEqual (menuScales[i], currentScale));
    return menu;
}

void PluginToolbar::showScaleMenu()
{
    // Ticked against this editor's own scale: another instance's choice is not ours.
    const float s0 = editor.getViewScaleInEffect();
    auto options = juce::PopupMenu::Options()
                       .withParentComponent (&editor)
                       .withTargetComponent (&scaleButton);
    // s0 is captured so the choice is compared with the scale shown when the menu opened. The
    // SafePointer drops the result if the toolbar is gone by then.
    createScaleMenu (s0, editor.getLargestFittingScale()).showMenuAsync (options, [safe = juce::Component::SafePointer<PluginToolbar> (this), s0] (int result)
                                        {
                                            if (safe != nullptr)
                                                safe->applyScaleMenuResult (result, s0);
                                        });
}

void PluginToolbar::applyScaleMenuResult (int result, float shownScale)
{
    // A result of 0 (dismissed) or any out-of-range ID does nothing; for example, result 3 selects
    // 1.25. Picking the scale that was already ticked also does nothing.
    if (result < 1 || result > (int) menuScales.size())
        return;
    const float x = menuScales[(size_t) result - 1];
    if (juce::approximatelyEqual (x, shownScale))
        return;
    editor.setViewScale (x);
}

void PluginToolbar::mouseDown (const juce::MouseEvent& e)
{
    // Acts only on left-button presses in the standalone wrapper.
    if (! isStandaloneWrapper() || ! e.mods.isLeftButtonDown())
        return;
    auto* top = getTopLevelComponent();
    if (top == nullptr)
        return;
    // In normal view, a double click asks the top-level DocumentWindow to toggle maximise; compact
    // view ignores double clicks.
    if (! editor.isCompactView() && e.getNumberOfClicks() >= 2)
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (top))
            window->maximiseButtonPressed();
    // Dragging starts only when SettingsFile reports a non-native window. dragStarted gates
    // mouseDrag, so a drag without such a press moves nothing.
    dragStarted = false;
    if (! SettingsFile::isNativeWindow())
    {
        windowDragger.startDraggingComponent (top, e.getEventRelativeTo (top));
        dragStarted = true;
    }
}

void PluginToolbar::mouseDrag (const juce::MouseEvent& e)
{
    if (! isStandaloneWrapper() || ! dragStarted)
        return;
    if (auto* top = getTopLevelComponent(); top != nullptr && ! SettingsFile::isNativeWindow())
        windowDragger.dragComponent (top, e.getEventRelativeTo (top), nullptr);
}

// Clears dragStarted so the next drag needs a new press.
void PluginToolbar::mouseUp (const juce::MouseEvent&)
{
    if (isStandaloneWrapper())
        dragStarted = false;
}

} // namespace cmn
