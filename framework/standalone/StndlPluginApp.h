#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class StndlPluginHolder;
class StndlPluginFrameWnd;
class StndlQuitSignals;

/** The standalone application: the holder (processor, devices, saved state) and the main
    window. Its properties file is $XDG_CONFIG_HOME (else ~/.config) + "/Korvane/" + the product
    title + ".settings". */
class StndlPluginApp : public juce::JUCEApplication
{
public:
    /** A window position key left at this value is unset. */
    static constexpr int unsetPosition = -100;

    StndlPluginApp();
    ~StndlPluginApp() override;

    /** Where the application keeps "audioSetup", "filterState" and the window position. */
    static juce::PropertiesFile::Options getPropertiesOptions();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    juce::Rectangle<int> getInitialWindowBounds() const;

    /** SIGTERM and SIGINT quit as the close button does; from the start of initialise to the
        end of shutdown. */
    std::unique_ptr<StndlQuitSignals> quitSignals;
    /** Made before the holder, which keeps a pointer to it, and gone after it. */
    std::unique_ptr<juce::PropertiesFile> properties;
    std::unique_ptr<StndlPluginHolder> holder;
    std::unique_ptr<StndlPluginFrameWnd> mainWindow;
};

/** The window's first position: (windowX, windowY) pulled into the display that best holds the
    window, or centred on the main display when either is unset; the top-left corner always
    within the display's user area. */
juce::Point<int> chooseWindowPosition (int windowX, int windowY, juce::Rectangle<int> windowSize,
                                       const juce::Displays& displays);

} // namespace cmn
