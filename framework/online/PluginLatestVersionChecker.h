#pragma once

#include "framework/core/ThreadShutdown.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>

namespace cmn
{
/** Asks the update server, on request, whether a newer version of the plug-in exists.

    One check: on the worker thread "VersionCheker" the connectivity probe, then one GET of the
    update document (no redirects, 10 s to connect, the body read in chunks up to 1 MiB within
    20 s); then, 1000 ms later on the message thread, the document is evaluated and the
    listeners are told. Deleting the checker cancels the request, stops the worker (or leaves
    it, below), tells no listener and closes an open new-version dialog.

    Deleting the checker (or the module's shutdown) never waits for the network. A lookup of a
    server's name or a connect can hold the worker until the system gives up, and so can the
    cancel of its request (libcurl waits for a lookup under way). So a check runs on two
    threads of its own, the worker and one that cancels its requests, and they own all they
    touch: the addresses, the open request, the flags and the result live in a block they
    share with the checker. Of the checker they reach only its AsyncUpdater, under the block's
    lock and only until the stop; nothing of the editor or of any component. The stop asks
    them to leave, which cancels the request, and waits at most stopWaitMs for the worker. A
    worker still in the network part then is left to end on its own: when its call returns it
    tears the request down, hands nothing over (the result is dropped) and ends, and the block
    goes with the last of its owners. The module is pinned in memory (kvb::ModulePin) before
    the stop returns, so that no unload takes the code from under it. The document is parsed
    (with juce::Identifier's string pool, a static of the module) only outside the network
    part, and the stop waits for a parse under way, which the size cap keeps short.

    Message thread, except the stop (any thread).
*/
class PluginLatestVersionChecker : private juce::Timer, private juce::AsyncUpdater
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
    /** The worker of the last check has not ended. */
    bool isThreadRunning() const;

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
    /** The longest a stop waits for a worker that the network holds. */
    static constexpr int stopWaitMs = 300;

private:
    /** One check's addresses, request, flags and result, shared by its threads and the checker. */
    struct Check;

    void handleAsyncUpdate() override;
    void timerCallback() override;
    void notifyListeners();
    /** Asks the check's threads to leave and waits at most stopWaitMs for them (see the class
        comment); any thread, more than once. */
    void stopWorker();

    /** Reads the section for this system; message thread. */
    void evaluateResponse();

    std::function<Addresses()> addressSource;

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

    /** The last check; set on the message thread, read by the stop from any thread. */
    std::shared_ptr<Check> check;
    mutable std::mutex checkLock;

    juce::Component::SafePointer<juce::Component> openDialog;

    // Last: gone first, while what its stop touches exists.
    ThreadShutdown::Registration shutdown { [this] { stopWorker(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionChecker)
};
} // namespace cmn
