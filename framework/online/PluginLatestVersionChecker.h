#pragma once

#include "framework/core/ThreadShutdown.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
/** Asks the update server, on request, whether a newer version of the plug-in exists.

    One check: on the worker thread "VersionCheker" the connectivity probe, then one GET of the
    update document (no redirects, 10 s to connect, the body read in chunks up to 1 MiB within
    20 s); then, 1000 ms later on the message thread, the document is evaluated and the
    listeners are told. Deleting the checker cancels the request, stops the worker, tells no
    listener and closes an open new-version dialog.

    Message thread, except run().
*/
class PluginLatestVersionChecker : public juce::Thread, private juce::Timer, private juce::AsyncUpdater
{
public:
    struct VersionNumbers
    {
        int major = 0;
        int minor = 0;
        int patch = 0;

        /** True when the first field that differs is larger here. */
        bool isNewerThan (const VersionNumbers& other) const;
        static VersionNumbers getInstalledVersion();
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void latestVersionCheckFinished (PluginLatestVersionChecker* checker) = 0;
    };

    /** How the last check ended. */
    enum class Outcome
    {
        none,            ///< no check has finished
        newVersion,      ///< a valid newer version with a download address
        upToDate,        ///< a valid version that is not newer
        noInternet,      ///< no probe address answered; the update server was not asked
        unreachable,     ///< no answer from the update server, or its address is not allowed
        httpError,       ///< an answer with a status other than 200
        invalidDocument, ///< not a JSON object, too large, or a section without a usable version or address
        noSection,       ///< the document has no section for this system
    };

    /** Where a check goes. */
    struct Addresses
    {
        juce::String documentUrl;
        juce::StringArray probeUrls;
    };

    /** The product's update document and probe addresses with the settings file's overrides. */
    static Addresses configuredAddresses();
    /** The update root followed by the product title with blanks made "_", then ".json". */
    static juce::String makeDocumentUrl (const juce::String& root, const juce::String& productTitle);

    /** The addresses are asked for on the message thread at the start of every check, so a
        changed setting takes effect at the next one. The thread is not started here. */
    explicit PluginLatestVersionChecker (std::function<Addresses()> addressSource = configuredAddresses);
    ~PluginLatestVersionChecker() override;

    /** Adds the listener once, then starts a check unless one is running. */
    void checkForLatestVersion (Listener* listener);
    /** The worker runs, or its result waits to be handed over. */
    bool isCheckInProgress() const;

    /** The section of the update document this system reads. */
    static juce::String getSectionName();

    // The result of the last check, for listeners.
    Outcome getOutcome() const noexcept { return outcome; }
    int getStatusCode() const noexcept { return statusCode; }
    const juce::var& getResponse() const noexcept { return response; }
    bool isCheckDone() const noexcept { return checkDone; }
    bool isNewVersionAvailable() const noexcept { return newVersionAvailable; }
    const juce::String& getLatestUrl() const noexcept { return latestUrl; }
    const juce::String& getReleaseNotes() const noexcept { return releaseNotes; }
    juce::int64 getLatestSize() const noexcept { return latestSize; }
    const VersionNumbers& getLatestVersion() const noexcept { return latestVersion; }

    static constexpr const char* noInternetText =
        "No internet sites seem to be accessible from your computer. Before trying again, please check that your network is "
        "working correctly, and make sure that any firewall/security software installed on your machine isn't blocking your "
        "web connection.";
    static constexpr const char* upToDateText = "The current version of \"_APP_\" is up to date.";
    static constexpr const char* checkFailedText = "Unable to check for the latest version of \"_APP_\".\n_WHY_";

    /** The message box text for an outcome other than newVersion, the product title put in. */
    static juce::String describeOutcome (Outcome outcome, int statusCode, const juce::String& productTitle);

    /** The line that says why a failed check failed; empty for newVersion, upToDate and
        noInternet, which have boxes of their own. */
    static juce::String describeFailure (Outcome outcome, int statusCode);

    /** Opens a download page the update server named, through UrlLauncher: only an absolute
        https address that cannot be mistaken for anything else. Returns the text for a message
        box when nothing was started, else empty. */
    static juce::String openDownloadPage (const juce::String& address);

    static constexpr const char* invalidAddressText = "The download address from the update server is not valid.";
    static constexpr const char* cannotOpenPageText =
        "The download page could not be opened: \"xdg-open\" could not be started. Please make sure that xdg-utils is installed.";

    /** The new-version dialog's window, closed (deleted) with the checker. */
    void setOpenDialog (juce::Component* window) { openDialog = window; }
    juce::Component* getOpenDialog() const { return openDialog.getComponent(); }

    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int bodyDeadlineMs = 20000;
    static constexpr int maxDocumentBytes = 1 << 20;
    static constexpr int handOverDelayMs = 1000;

private:
    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void notifyListeners();
    /** Cancels the open request and joins the worker; any thread. */
    void stopWorker();

    /** Fills response and outcome from the answer; the worker's part of the check. */
    void fetchDocument();
    /** Reads the section for this system; message thread. */
    void evaluateResponse();

    std::function<Addresses()> addressSource;
    Addresses addresses;

    int statusCode = -1;
    juce::var response;
    bool checkDone = false;
    bool newVersionAvailable = false;
    juce::String latestUrl;
    juce::String releaseNotes;
    juce::int64 latestSize = 0;
    VersionNumbers latestVersion = VersionNumbers::getInstalledVersion();
    Outcome outcome = Outcome::none;
    juce::ListenerList<Listener> listeners;

    /** The worker's open request, so that the destructor can cancel it. */
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;

    juce::Component::SafePointer<juce::Component> openDialog;

    // Last: gone first, while what its stop touches exists.
    ThreadShutdown::Registration shutdown { [this] { stopWorker(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionChecker)
};
} // namespace cmn
