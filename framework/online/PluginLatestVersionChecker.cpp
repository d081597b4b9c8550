#include "framework/online/PluginLatestVersionChecker.h"

#include "framework/core/IAppAdapter.h"
#include "framework/online/OnlineUtils.h"
#include "framework/online/PluginVersion.h"
#include "framework/core/UrlLauncher.h"
#include "plugin_base/io/BoundedJson.h"
#include "plugin_base/threads/ModulePin.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <optional>
#include <system_error>
#include <thread>

namespace cmn
{
namespace
{
/** JUCE's arrays answer isObject() too. */
bool isJsonObject (const juce::var& v)
{
    return v.isObject() && ! v.isArray();
}
} // namespace

struct PluginLatestVersionChecker::Check
{
    using Clock = std::chrono::steady_clock;

    explicit Check (Addresses a) : addresses (std::move (a)) {}

    const Addresses addresses;

    // The request open now, for the canceller. A lock of its own: a cancel may last as long as
    // the request's system call, and nobody who must not wait ever takes it.
    std::mutex streamLock;
    juce::WebInputStream* activeStream = nullptr;

    std::mutex lock; // everything below; held only briefly
    std::condition_variable changed;
    PluginLatestVersionChecker* owner = nullptr; // told of the result; none once stopping
    bool stopping = false;
    bool inNetwork = true;    // in the part of the check that a stop may leave running
    bool networkDone = false; // no request is open or will be; the canceller leaves
    bool finished = false;    // neither thread touches anything but this block any more
    bool leftRunning = false;
    std::optional<Clock::time_point> bodyDeadline;

    // What the worker found, handed over on the message thread.
    Outcome outcome = Outcome::none;
    std::optional<int> statusCode;
    std::optional<juce::var> response;

    bool shouldStop()
    {
        const std::lock_guard<std::mutex> l (lock);
        return stopping;
    }

    /** A request open for the canceller while it lives. */
    struct Registered
    {
        Registered (Check& c, juce::WebInputStream& stream) : check (c)
        {
            const std::lock_guard<std::mutex> l (check.streamLock);
            check.activeStream = &stream;
        }
        ~Registered()
        {
            // Waits for a cancel under way, so the stream outlives it.
            const std::lock_guard<std::mutex> l (check.streamLock);
            check.activeStream = nullptr;
        }
        Check& check;
    };

    void cancelRequest()
    {
        const std::lock_guard<std::mutex> l (streamLock);
        if (activeStream != nullptr)
            activeStream->cancel();
    }

    /** The canceller's life: cancels the open request when the check is stopped or the body's
        time is up, and leaves with the network part. */
    void cancelWhenAsked()
    {
        std::unique_lock<std::mutex> l (lock);
        while (! networkDone)
        {
            const bool late = bodyDeadline.has_value() && Clock::now() >= *bodyDeadline;
            if (stopping || late)
            {
                bodyDeadline.reset();
                const bool last = stopping; // a request opened after this looks at `stopping` itself
                l.unlock();
                cancelRequest();
                if (last)
                    return;
                l.lock();
                continue;
            }
            if (bodyDeadline.has_value())
                changed.wait_until (l, *bodyDeadline);
            else
                changed.wait (l);
        }
    }

    /** The probe, then the document's text; the part of the check that the network may hold. */
    void probeAndFetch (Outcome& result, std::optional<int>& status, std::optional<juce::String>& text)
    {
        bool online = false;
        for (const auto& probe : addresses.probeUrls)
        {
            if (shouldStop())
                return;
            juce::WebInputStream stream (juce::URL (probe), false);
            const Registered registered (*this, stream);
            if (shouldStop())
                return;
            if ((online = OnlineUtils::answers (stream, OnlineUtils::probeTimeoutMs)))
                break;
        }
        if (shouldStop())
            return;

        if (! online)
            result = Outcome::noInternet;
        else
            fetchDocument (result, status, text);
    }

    void fetchDocument (Outcome& result, std::optional<int>& status, std::optional<juce::String>& text)
    {
        if (! OnlineUtils::isAllowedServerAddress (addresses.documentUrl))
        {
            result = Outcome::unreachable;
            return;
        }

        juce::WebInputStream stream (juce::URL (addresses.documentUrl), false);
        stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);
        const Registered registered (*this, stream);
        if (shouldStop())
            return;

        const bool connected = stream.connect (nullptr);
        status = stream.getStatusCode();
        if (shouldStop())
            return;

        if (! connected || *status <= 0)
        {
            result = Outcome::unreachable;
            return;
        }
        if (*status != 200)
        {
            result = Outcome::httpError;
            return;
        }

        // JUCE bounds only the connection and a floor of 100 bytes/s, and reads a body whole: an
        // endless or dripping answer is cut at a size and a time. A read returns only once its
        // buffer is full, so the canceller cancels the request when the time is up.
        {
            const std::lock_guard<std::mutex> l (lock);
            bodyDeadline = Clock::now() + std::chrono::milliseconds (bodyDeadlineMs);
        }
        changed.notify_all();
        juce::MemoryOutputStream body;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) bodyDeadlineMs;
        char buffer[16384];
        for (;;)
        {
            if (shouldStop())
                return;
            if (juce::Time::getMillisecondCounter() > deadline || stream.isError())
            {
                result = Outcome::unreachable;
                return;
            }
            const auto n = stream.read (buffer, (int) sizeof (buffer));
            if (n <= 0)
                break;
            if (body.getDataSize() + (size_t) n > (size_t) maxDocumentBytes)
            {
                result = Outcome::invalidDocument;
                return;
            }
            body.write (buffer, (size_t) n);
        }
        if (stream.isError() && ! stream.isExhausted())
        {
            result = Outcome::unreachable;
            return;
        }
        text = body.toUTF8();
    }

    /** The worker's life. It holds the block, so it may outlive the checker (see the class
        comment). */
    static void work (std::shared_ptr<Check> self)
    {
        pthread_setname_np (pthread_self(), "VersionCheker");
        auto& c = *self;

        // Created here, so it bears the worker's name; joined before the block can go.
        std::thread canceller;
        try
        {
            canceller = std::thread ([&c] { c.cancelWhenAsked(); });
        }
        catch (const std::system_error&)
        {
            // No thread to be had: a stop then leaves the request to its own time limits.
        }

        Outcome result = Outcome::none;
        std::optional<int> status;
        std::optional<juce::String> text;
        c.probeAndFetch (result, status, text);

        bool stopped = false;
        {
            const std::lock_guard<std::mutex> l (c.lock);
            c.inNetwork = false;
            c.networkDone = true;
            stopped = c.stopping;
        }
        c.changed.notify_all();
        // Quick: every request is closed, so no cancel is under way.
        if (canceller.joinable())
            canceller.join();

        std::optional<juce::var> parsed;
        if (! stopped && text.has_value())
        {
            parsed = kvb::BoundedJson::parse (*text);
            if (! isJsonObject (*parsed))
                result = Outcome::invalidDocument;
        }

        {
            const std::lock_guard<std::mutex> l (c.lock);
            // A stopped check hands nothing over: its checker may be gone.
            if (! c.stopping && c.owner != nullptr)
            {
                c.outcome = result;
                c.statusCode = status;
                c.response = std::move (parsed);
                c.owner->triggerAsyncUpdate();
            }
            c.finished = true;
        }
        c.changed.notify_all();
    }
};

bool PluginLatestVersionChecker::VersionNumbers::isNewerThan (const VersionNumbers& other) const
{
    if (major != other.major)
        return major > other.major;
    if (minor != other.minor)
        return minor > other.minor;
    return patch > other.patch;
}

PluginLatestVersionChecker::VersionNumbers PluginLatestVersionChecker::VersionNumbers::getInstalledVersion()
{
    const auto installed = PluginVersion::installed();
    return { installed.major, installed.minor, installed.patch };
}

PluginLatestVersionChecker::Addresses PluginLatestVersionChecker::configuredAddresses()
{
    return { makeDocumentUrl (OnlineUtils::getUpdateServerRoot(), IAppAdapter::getInstance()->getProductTitle()),
             OnlineUtils::getConnectivityProbeUrls() };
}

juce::String PluginLatestVersionChecker::makeDocumentUrl (const juce::String& root, const juce::String& productTitle)
{
    return root + productTitle.replaceCharacter (' ', '_') + ".json";
}

PluginLatestVersionChecker::PluginLatestVersionChecker (std::function<Addresses()> source)
    : addressSource (std::move (source))
{
}

PluginLatestVersionChecker::~PluginLatestVersionChecker()
{
    stopWorker();
    stopTimer();
    cancelPendingUpdate();
    // The dialog copied what it shows, but it belongs to the editor's life.
    delete openDialog.getComponent();
}

void PluginLatestVersionChecker::stopWorker()
{
    std::shared_ptr<Check> c;
    {
        const std::lock_guard<std::mutex> l (checkLock);
        c = check;
    }
    if (c == nullptr)
        return;

    std::unique_lock<std::mutex> l (c->lock);
    c->owner = nullptr;
    c->stopping = true;
    c->changed.notify_all();
    if (c->leftRunning || c->changed.wait_for (l, std::chrono::milliseconds (stopWaitMs), [&c] { return c->finished; }))
        return;
    // Outside the network part the worker only parses a capped text, or leaves.
    c->changed.wait (l, [&c] { return c->finished || c->inNetwork; });
    if (c->finished)
        return;
    // Held by a system call: left to end on its own, in memory that stays.
    c->leftRunning = true;
    l.unlock();
    kvb::ModulePin::pinThisModule();
}

void PluginLatestVersionChecker::checkForLatestVersion (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listener != nullptr && ! listeners.contains (listener))
        listeners.add (listener);

    if (isCheckInProgress() || ! shutdown.isActive() || ThreadShutdown::hasBegun())
        return;

    checkDone = false;
    newVersionAvailable = false;
    outcome = Outcome::none;

    // Read here: the settings tree belongs to the message thread. The check keeps a copy.
    auto next = std::make_shared<Check> (addressSource != nullptr ? addressSource() : Addresses {});
    next->owner = this;
    {
        const std::lock_guard<std::mutex> l (checkLock);
        check = next;
    }
    try
    {
        std::thread (&Check::work, std::move (next)).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: no check, as before any.
        const std::lock_guard<std::mutex> l (checkLock);
        check = nullptr;
    }
}

bool PluginLatestVersionChecker::isCheckInProgress() const
{
    return isThreadRunning() || isUpdatePending() || isTimerRunning();
}

bool PluginLatestVersionChecker::isThreadRunning() const
{
    const auto c = check; // only the message thread changes it
    if (c == nullptr)
        return false;
    const std::lock_guard<std::mutex> l (c->lock);
    return ! c->finished;
}

juce::String PluginLatestVersionChecker::getSectionName()
{
   #if JUCE_MAC
    return "OSX";
   #elif JUCE_WINDOWS
    return "Windows";
   #elif JUCE_LINUX
    return "Linux";
   #else
    const auto name = juce::SystemStats::getOperatingSystemName();
    return name.isNotEmpty() ? name : juce::String ("Unknown OS");
   #endif
}

juce::String PluginLatestVersionChecker::describeFailure (Outcome result, int status)
{
    switch (result)
    {
        case Outcome::unreachable:
            return "The update server could not be reached.";
        case Outcome::httpError:
            return "The update server answered with an error (HTTP " + juce::String (status) + ").";
        case Outcome::invalidDocument:
            return "The update information is not valid.";
        case Outcome::noSection:
            return "There is no update information for this system.";
        case Outcome::none:
        case Outcome::newVersion:
        case Outcome::upToDate:
        case Outcome::noInternet:
            break;
    }
    return {};
}

juce::String PluginLatestVersionChecker::describeOutcome (Outcome result, int status, const juce::String& productTitle)
{
    if (result == Outcome::noInternet)
        return noInternetText;
    if (result == Outcome::upToDate)
        return juce::String (upToDateText).replace ("_APP_", productTitle);
    return juce::String (checkFailedText).replace ("_APP_", productTitle).replace ("_WHY_", describeFailure (result, status));
}

juce::String PluginLatestVersionChecker::openDownloadPage (const juce::String& address)
{
    switch (UrlLauncher::openWebPage (address))
    {
        case UrlLauncher::Result::started:
            return {};
        case UrlLauncher::Result::invalidAddress:
            return invalidAddressText;
        case UrlLauncher::Result::cannotStart:
            break;
    }
    return cannotOpenPageText;
}

void PluginLatestVersionChecker::handleAsyncUpdate()
{
    const auto c = check;
    if (c == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> l (c->lock);
        outcome = c->outcome;
        if (c->statusCode.has_value())
            statusCode = *c->statusCode;
        if (c->response.has_value())
            response = *c->response;
    }
    checkDone = true;
    startTimer (handOverDelayMs);
}

void PluginLatestVersionChecker::timerCallback()
{
    stopTimer();
    if (checkDone && outcome == Outcome::none)
        evaluateResponse();
    notifyListeners();
}

void PluginLatestVersionChecker::evaluateResponse()
{
    const auto section = response.getProperty (juce::Identifier (getSectionName()), {});
    if (! isJsonObject (section))
    {
        outcome = section.isVoid() ? Outcome::noSection : Outcome::invalidDocument;
        return;
    }

    // Every member is read through its text form, so numbers work where text is expected.
    const auto version = section.getProperty ("version", {}).toString();
    const auto notes = section.getProperty ("notes", {}).toString();
    const auto url = section.getProperty ("url", {}).toString();
    const auto size = section.getProperty ("size", {}).toString().getLargeIntValue();

    // No trimming: "2.0." has three parts, the last empty, and "1..2" three with an empty middle.
    juce::StringArray parts;
    parts.addTokens (version, ".", {});

    if (version.isEmpty() || url.isEmpty() || parts.size() != 3)
    {
        outcome = Outcome::invalidDocument;
        return;
    }

    latestVersion = { PluginVersion::leadingInteger (parts[0]),
                      PluginVersion::leadingInteger (parts[1]),
                      PluginVersion::leadingInteger (parts[2]) };

    if (! latestVersion.isNewerThan (VersionNumbers::getInstalledVersion()))
    {
        outcome = Outcome::upToDate;
        return;
    }

    newVersionAvailable = true;
    latestUrl = url;
    releaseNotes = notes;
    latestSize = juce::jmax ((juce::int64) 0, size);
    outcome = Outcome::newVersion;
}

void PluginLatestVersionChecker::notifyListeners()
{
    listeners.call ([this] (Listener& l) { l.latestVersionCheckFinished (this); });
}
} // namespace cmn
