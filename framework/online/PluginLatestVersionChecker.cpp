#include "framework/online/PluginLatestVersionChecker.h"
#include "plugin_base/threads/ThreadStopper.h"

#include "framework/core/IAppAdapter.h"
#include "framework/online/OnlineUtils.h"
#include "framework/online/PluginVersion.h"
#include "framework/core/UrlLauncher.h"
#include "plugin_base/io/BoundedJson.h"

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
    : juce::Thread ("VersionCheker"), addressSource (std::move (source))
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
    signalThreadShouldExit();
    {
        // A request that drips or never ends would otherwise hold the editor's closing.
        const juce::ScopedLock sl (streamLock);
        if (activeStream != nullptr)
            activeStream->cancel();
    }
    // No time limit: a killed thread aborts the host, and the cancelled stream returns soon.
    kvb::ThreadStopper::stop (*this);
}

void PluginLatestVersionChecker::checkForLatestVersion (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listener != nullptr && ! listeners.contains (listener))
        listeners.add (listener);

    if (isCheckInProgress() || ! shutdown.isActive() || ThreadShutdown::hasBegun())
        return;

    // Read here: the settings tree belongs to the message thread, and starting the thread
    // publishes the addresses to it.
    addresses = addressSource != nullptr ? addressSource() : Addresses {};
    startThread (juce::Thread::Priority::normal);
}

bool PluginLatestVersionChecker::isCheckInProgress() const
{
    return isThreadRunning() || isUpdatePending() || isTimerRunning();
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

void PluginLatestVersionChecker::run()
{
    checkDone = false;
    newVersionAvailable = false;
    outcome = Outcome::none;

    bool online = false;
    for (const auto& probe : addresses.probeUrls)
    {
        if (threadShouldExit())
            return;
        if ((online = OnlineUtils::isUrlReachable (juce::URL (probe), OnlineUtils::probeTimeoutMs)))
            break;
    }
    if (threadShouldExit())
        return;

    if (! online)
        outcome = Outcome::noInternet;
    else
        fetchDocument();

    if (threadShouldExit())
        return;
    checkDone = true;
    // Posted, and the hand-over timer started on the message thread: a thread that was asked
    // to stop posts nothing, and the destructor drops what is pending.
    triggerAsyncUpdate();
}

void PluginLatestVersionChecker::fetchDocument()
{
    if (! OnlineUtils::isAllowedServerAddress (addresses.documentUrl))
    {
        outcome = Outcome::unreachable;
        return;
    }

    juce::WebInputStream stream (juce::URL (addresses.documentUrl), false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);
    {
        const juce::ScopedLock sl (streamLock);
        activeStream = &stream;
    }
    struct Unregister
    {
        ~Unregister()
        {
            const juce::ScopedLock sl (owner.streamLock);
            owner.activeStream = nullptr;
        }
        PluginLatestVersionChecker& owner;
    } unregister { *this };

    if (threadShouldExit())
        return;

    const bool connected = stream.connect (nullptr);
    statusCode = stream.getStatusCode();
    if (threadShouldExit())
        return;

    if (! connected || statusCode <= 0)
    {
        outcome = Outcome::unreachable;
        return;
    }
    if (statusCode != 200)
    {
        outcome = Outcome::httpError;
        return;
    }

    // JUCE bounds only the connection and a floor of 100 bytes/s, and reads a body whole: an
    // endless or dripping answer is cut at a size and a time. A read returns only once its
    // buffer is full, so a watchdog cancels the request when the time is up.
    juce::MemoryOutputStream body;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) bodyDeadlineMs;
    struct Watchdog
    {
        explicit Watchdog (PluginLatestVersionChecker& o)
            : owner (o), thread ([this] {
                  if (! done.wait (bodyDeadlineMs))
                  {
                      const juce::ScopedLock sl (owner.streamLock);
                      if (owner.activeStream != nullptr)
                          owner.activeStream->cancel();
                  }
              })
        {
        }
        ~Watchdog()
        {
            done.signal();
            thread.join();
        }
        PluginLatestVersionChecker& owner;
        juce::WaitableEvent done;
        std::thread thread;
    } watchdog { *this };
    char buffer[16384];
    for (;;)
    {
        if (threadShouldExit())
            return;
        if (juce::Time::getMillisecondCounter() > deadline || stream.isError())
        {
            outcome = Outcome::unreachable;
            return;
        }
        const auto n = stream.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        if (body.getDataSize() + (size_t) n > (size_t) maxDocumentBytes)
        {
            outcome = Outcome::invalidDocument;
            return;
        }
        body.write (buffer, (size_t) n);
    }
    if (stream.isError() && ! stream.isExhausted())
    {
        outcome = Outcome::unreachable;
        return;
    }

    response = kvb::BoundedJson::parse (body.toUTF8());
    if (! isJsonObject (response))
        outcome = Outcome::invalidDocument;
}

void PluginLatestVersionChecker::handleAsyncUpdate()
{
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
