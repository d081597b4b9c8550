/*
 * Runs the standalone application's lifecycle. initialise creates the quit-signal handler, opens
 * the properties file, builds the holder on it, then makes and places the main window. shutdown
 * releases these in reverse order: the window goes before the holder, and the holder before the
 * settings are saved. systemRequestedQuit is the one quit path for the system and for signals, and
 * it waits out open modal components first. chooseWindowPosition works out the window's first
 * position from the saved coordinates and the displays.
 */
#include "framework/standalone/StndlPluginApp.h"

#include "framework/core/IAppAdapter.h"
#include "framework/standalone/StndlPluginFrameWnd.h"
#include "framework/standalone/StndlPluginHolder.h"
#include "framework/standalone/StndlPropertiesFile.h"
#include "framework/standalone/StndlQuitSignals.h"
#include "framework/core/XdgConfigHome.h"
#include "plugin_base/ui/DisplayRefreshFallback.h"

namespace cmn
{
StndlPluginApp::StndlPluginApp() = default;
StndlPluginApp::~StndlPluginApp() = default;

juce::PropertiesFile::Options StndlPluginApp::getPropertiesOptions()
{
    juce::PropertiesFile::Options options;
    // The product title names the file, giving "<title>.settings" in the folder below.
    options.applicationName = IAppAdapter::getInstance()->getProductTitle();
    options.filenameSuffix = ".settings";
    // JUCE puts a Linux folder name straight into the home folder; an absolute one is kept.
    options.folderName = getXdgConfigHome().getChildFile ("Korvane").getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

const juce::String StndlPluginApp::getApplicationName()
{
    return IAppAdapter::getInstance()->getProductTitle();
}

const juce::String StndlPluginApp::getApplicationVersion()
{
    return IAppAdapter::getInstance()->getVersionString();
}

void StndlPluginApp::initialise (const juce::String&)
{
    // Made first, so a signal arriving during the rest of initialise already quits through
    // systemRequestedQuit; the captured this stays valid because shutdown resets this last.
    quitSignals = std::make_unique<StndlQuitSignals> ([this] { systemRequestedQuit(); });
    // Must come before the window is made: the frame window's constructor reads this colour from
    // the default look and feel.
    juce::LookAndFeel::getDefaultLookAndFeel().setColour (juce::ResizableWindow::backgroundColourId,
                                                          juce::Colours::transparentBlack);
    // Every report line is logged, whatever became of the file.
    auto opened = StndlPropertiesFile::open (getPropertiesOptions());
    for (const auto& line : opened.report)
        juce::Logger::writeToLog ("Korvane standalone settings: " + line);
    properties = std::move (opened.file);
    // The holder gets a raw pointer to the properties, which shutdown keeps alive until after the
    // holder is gone.
    holder = std::make_unique<StndlPluginHolder> (properties.get(), false, juce::String(), nullptr,
                                                  juce::Array<StndlPluginHolder::PluginInOuts>());
    // The main window's v-blank pace is read when the window is made.
    kvb::DisplayRefreshFallback::apply();
    mainWindow = std::make_unique<StndlPluginFrameWnd> (holder.get());
    // getInitialWindowBounds reads the window's own size, so it needs the window to exist already.
    mainWindow->setBounds (getInitialWindowBounds());
    mainWindow->setVisible (true);
}

juce::Rectangle<int> StndlPluginApp::getInitialWindowBounds() const
{
    const auto size = mainWindow->getLocalBounds();
    int x = unsetPosition, y = unsetPosition;
    if (holder != nullptr && holder->settings != nullptr)
    {
        // A missing key reads as unsetPosition, which makes chooseWindowPosition centre the
        // window.
        x = holder->settings->getIntValue ("windowX", unsetPosition);
        y = holder->settings->getIntValue ("windowY", unsetPosition);
    }
    return size.withPosition (chooseWindowPosition (x, y, size, juce::Desktop::getInstance().getDisplays()));
}

juce::Point<int> chooseWindowPosition (int windowX, int windowY, juce::Rectangle<int> size,
                                       const juce::Displays& displays)
{
    const int w = size.getWidth(), h = size.getHeight();
    // Both coordinates must be saved; if only one is, the window is centred.
    if (windowX != StndlPluginApp::unsetPosition && windowY != StndlPluginApp::unsetPosition)
    {
        if (const auto* display = displays.getDisplayForRect ({ windowX, windowY, w, h }))
        {
            const auto a = display->userArea;
            // The upper bound never drops below the area's edge, so a window wider than the area
            // pins to its left. Example: area 0–1920, width 800, saved x 1500 clamps to 1920 − 800
            // = 1120.
            return { juce::jlimit (a.getX(), juce::jmax (a.getX(), a.getRight() - w), windowX),
                     juce::jlimit (a.getY(), juce::jmax (a.getY(), a.getBottom() - h), windowY) };
        }
    }
    if (const auto* main = displays.getPrimaryDisplay())
    {
        // Centred, but never with the top-left corner (the toolbar that moves the window and
        // holds its buttons) off the screen, even for a window larger than the screen.
        const auto a = main->userArea;
        // Example: area 1920 wide at x 0 and a 2400-wide window gives 960 − 1200 = −240, raised to
        // 0.
        return { juce::jmax (a.getX(), a.getX() + a.getWidth() / 2 - w / 2),
                 juce::jmax (a.getY(), a.getY() + a.getHeight() / 2 - h / 2) };
    }
    // With no primary display the window goes to the origin.
    return {};
}

void StndlPluginApp::systemRequestedQuit()
{
    // While modal components are being dismissed the quit is retried after 100 ms; the retry goes
    // through the application instance, not this, so it does nothing if the application is gone.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100,
                                     []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit();
                                     });
        return;
    }
    // Goes through the window's close path, the same one the close button takes.
    if (mainWindow != nullptr)
        mainWindow->closeButtonPressed();
    else
        quit();
}

void StndlPluginApp::shutdown()
{
    // The window owns the editor, and deleting the editor calls back into the processor, so the
    // window goes first.
    mainWindow.reset();
    if (holder != nullptr)
        holder->stopPlaying();
    holder.reset();
    // A failed save is only logged; shutdown carries on.
    if (properties != nullptr && ! properties->saveIfNeeded())
        juce::Logger::writeToLog ("Korvane standalone settings: could not be written: "
                                  + properties->getFile().getFullPathName());
    quitSignals.reset();
}

} // namespace cmn
