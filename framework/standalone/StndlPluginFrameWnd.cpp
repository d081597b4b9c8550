/*
 * Provides the standalone main window: a DocumentWindow with a zero-height title bar whose content
 * is the client component holding the processor's editor. The "native_window" setting picks
 * between two sets of frame flags, and the window re-adds itself to the desktop when that setting
 * changes. applyEditorWindowSettings makes the window fixed-size under the editor's constrainer,
 * then lays everything out again. It runs again when the parent hierarchy changes or the maximise
 * button toggles full screen. resized keeps the window inside its display, places the buttons and
 * asks for keyboard focus on the content once the current message is done.
 */
#include "framework/standalone/StndlPluginFrameWnd.h"

#include "framework/core/IAppAdapter.h"
#include "framework/standalone/StndlPluginClientWnd.h"
#include "framework/standalone/StndlPluginHolder.h"
#include "framework/resources/Themes.h"

namespace cmn
{
// Does nothing with its arguments here, though applyEditorWindowSettings still passes the peer
// handle and whether the window is not full screen.
void setDwmCornerPreference (void*, bool) {}

StndlPluginFrameWnd::StndlPluginFrameWnd (StndlPluginHolder* h)
    : juce::DocumentWindow (IAppAdapter::getInstance()->getProductTitle(),
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons, false),
      holder (h), settings (SettingsFile::getInstance())
{
    // Added here rather than by the base, whose constructor cannot see this window's flags.
    addToDesktop();
    setTitleBarHeight (0);
    // The destructor removes the listener under the same holder condition, so adding and removing
    // stay paired.
    if (holder != nullptr)
        settings->addListener (this);

    if (holder != nullptr && holder->processor != nullptr)
    {
        client = new StndlPluginClientWnd (*this, holder->processor->createEditorIfNeeded());
        // The window takes ownership of the client, and clearContentComponent in the destructor
        // deletes it, which in turn deletes the editor.
        setContentOwned (client, true);
    }
    lookAndFeelChanged();
    if (client != nullptr)
        applyEditorWindowSettings();
}

StndlPluginFrameWnd::~StndlPluginFrameWnd()
{
    if (holder != nullptr)
        settings->removeListener (this);
    clearContentComponent();
}

int StndlPluginFrameWnd::getDesktopWindowStyleFlags() const
{
    // Read each time the flags are needed, so re-adding the window in settingChanged picks up the
    // new choice.
    return settings->getBool ("native_window") ? nativeFrameFlags : ownFrameFlags;
}

void StndlPluginFrameWnd::applyEditorWindowSettings()
{
    auto* editor = client != nullptr ? client->editor.getComponent() : nullptr;
    if (editor == nullptr)
        return;
    setOpaque (true);
    setResizable (false, false);
    // The editor's constrainer, not user resizing, decides the window's size limits.
    setConstrainer (editor->getConstrainer());

    // An embedded window has no peer of its own, so it uses its parent's.
    auto* peer = isOnDesktop() ? getPeer() : (getParentComponent() != nullptr ? getParentComponent()->getPeer() : nullptr);
    if (peer != nullptr)
    {
        const bool fullScreen = isOnDesktop() ? peer->isFullScreen() : isFullScreen();
        setDwmCornerPreference (peer->getNativeHandle(), ! fullScreen);
    }
    editor->resized();
    resized();
    lookAndFeelChanged();
}

void StndlPluginFrameWnd::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();
    lookAndFeelChanged();
    applyEditorWindowSettings();
}

void StndlPluginFrameWnd::settingChanged (const juce::String& key, const juce::var&)
{
    // Only this key matters, and only while the window is on the desktop; otherwise there is no
    // peer to rebuild.
    if (key != "native_window" || ! isOnDesktop())
        return;
    // Adding again with the new flags replaces the peer; toFront(true) gives the window focus back
    // afterwards.
    addToDesktop (getDesktopWindowStyleFlags(), nullptr);
    toFront (true);
}

void StndlPluginFrameWnd::activeWindowStatusChanged()
{
    repaint();
}

bool StndlPluginFrameWnd::keyStateChanged (bool)
{
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    const bool ctrlOnly = mods.isCtrlDown() && ! mods.isShiftDown() && ! mods.isAltDown();
    // Reports the key state as used only while Ctrl+W is down with neither Shift nor Alt.
    return ctrlOnly && juce::KeyPress::isKeyCurrentlyDown ('W');
}

void StndlPluginFrameWnd::paintOverChildren (juce::Graphics& g)
{
    // A one-pixel outline in the themed popup-menu outline colour, drawn above the content.
    g.setColour (findColour (ColourKeys::popupMenuOutline));
    g.drawRect (getLocalBounds(), 1);
}

void StndlPluginFrameWnd::keepInsideUserArea()
{
    // Full-screen and minimised windows, and windows off the desktop, are left as they are.
    if (! isOnDesktop() || isFullScreen() || isMinimised())
        return;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        return;
    // A view or scale that grew the window past the screen's edges moves it back (and, when it
    // is larger than the screen, trims it to the screen).
    const auto fitted = getBounds().constrainedWithin (display->userArea);
    // Example: user area 1920×1040 at the origin and a 600×400 window at (1500, 100) moves to
    // (1320, 100).
    if (fitted != getBounds())
        setBounds (fitted);
}

void StndlPluginFrameWnd::resized()
{
    juce::ResizableWindow::resized();
    keepInsideUserArea();
    if (auto* maximise = getMaximiseButton())
        maximise->setToggleState (isFullScreen(), juce::dontSendNotification);
    getLookAndFeel().positionDocumentWindowButtons (*this, 0, buttonsTop, getWidth() - buttonsRightMargin,
                                                    buttonsHeight, getMinimiseButton(), getMaximiseButton(),
                                                    getCloseButton(), false);
    if (auto* content = getContentComponent())
    {
        content->resized();
        content->repaint();
        // Focus is taken later, once the content may be showing; the SafePointer skips content
        // deleted in the meantime.
        juce::MessageManager::callAsync ([safeContent = juce::Component::SafePointer<juce::Component> (content)]
                                         {
                                             if (safeContent != nullptr && safeContent->isShowing())
                                                 safeContent->grabKeyboardFocus();
                                         });
    }
}

void StndlPluginFrameWnd::closeButtonPressed()
{
    auto* editor = client != nullptr ? client->editor.getComponent() : nullptr;
    // Nothing happens unless this client's editor is the processor's active editor.
    if (editor == nullptr || editor->processor.getActiveEditor() != editor)
        return;
    editor->processor.editorBeingDeleted (editor);
    juce::JUCEApplicationBase::quit();
}

void StndlPluginFrameWnd::maximiseButtonPressed()
{
    setFullScreen (! isFullScreen());
    // Full screen changes the corner-preference argument, so the editor settings are applied again
    // before the layout.
    parentHierarchyChanged();
    resized();
}

} // namespace cmn
