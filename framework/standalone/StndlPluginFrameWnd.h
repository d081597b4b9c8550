#pragma once

#include "framework/resources/SettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class StndlPluginHolder;
class StndlPluginClientWnd;

/** Asks the window manager for rounded or square corners. Only Windows 11's desktop window
    manager knows the request; elsewhere it does nothing. */
void setDwmCornerPreference (void* nativeWindowHandle, bool rounded);

/** The standalone application's main window: shows the processor's editor at the editor's own
    size. "native_window" chooses the system frame, or a borderless window with the framework's
    title-bar buttons at its top right; a change of it re-creates the native window. */
class StndlPluginFrameWnd : public juce::DocumentWindow, private SettingsFile::Listener
{
public:
    static constexpr int nativeFrameFlags = 0x400001F9;
    static constexpr int ownFrameFlags = 0x400001F1;
    /** Title-bar buttons: the bar at (0, buttonsTop), as wide as the window less this margin. */
    static constexpr int buttonsTop = 7;
    static constexpr int buttonsRightMargin = 6;
    static constexpr int buttonsHeight = 23;

    explicit StndlPluginFrameWnd (StndlPluginHolder* holder);
    ~StndlPluginFrameWnd() override;

    StndlPluginClientWnd* getClient() const noexcept { return client; }

    void parentHierarchyChanged() override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    /** Moves the window into the user area of its screen, trimmed to it when larger. */
    void keepInsideUserArea();
    void activeWindowStatusChanged() override;
    int getDesktopWindowStyleFlags() const override;
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    void closeButtonPressed() override;
    void maximiseButtonPressed() override;

    StndlPluginHolder* holder;

private:
    void settingChanged (const juce::String& key, const juce::var& newValue) override;
    void applyEditorWindowSettings();

    std::shared_ptr<SettingsFile> settings;
    StndlPluginClientWnd* client = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginFrameWnd)
};

} // namespace cmn
