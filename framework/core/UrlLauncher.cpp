#include "framework/core/UrlLauncher.h"
#include "plugin_base/threads/ThreadStopper.h"

#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace cmn
{
namespace
{
/** Waits on started children so that none stays a zombie. Once started, the thread sleeps
    while there is no child rather than ending: a thread that ended by itself could still read
    as running to an adopt() racing with its end, and that child would never be waited for. */
class ChildReaper : private juce::Thread
{
public:
    ChildReaper() : juce::Thread ("UrlLauncherReaper") {}
    ~ChildReaper() override { kvb::ThreadStopper::stop (*this); }

    void adopt (std::unique_ptr<juce::ChildProcess> child)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            children.push_back (std::move (child));
        }
        startThread();
        notify();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            bool idle = false;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                // isRunning() collects the exit status of a child that has ended.
                std::erase_if (children, [] (const auto& c) { return ! c->isRunning(); });
                idle = children.empty();
            }
            wait (idle ? -1 : 100);
        }
    }

    std::mutex mutex;
    std::vector<std::unique_ptr<juce::ChildProcess>> children;
};

ChildReaper& reaper()
{
    static ChildReaper instance;
    return instance;
}

bool isAllowedCharacter (juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // Unreserved, general and sub-delimiters, and '%'; the single quote is left out.
    return juce::String ("-._~:/?#[]@!$&()*+,;=%").containsChar (c);
}
} // namespace

bool UrlLauncher::isSafeWebAddress (const juce::String& address)
{
    if (address.length() > maxAddressLength || ! address.startsWithIgnoreCase ("https://"))
        return false;

    for (int i = 0; i < address.length(); ++i)
    {
        const auto c = address[i];
        if (! isAllowedCharacter (c))
            return false;
        if (c == '%' && ! (juce::CharacterFunctions::getHexDigitValue (address[i + 1]) >= 0
                           && juce::CharacterFunctions::getHexDigitValue (address[i + 2]) >= 0))
            return false;
    }

    const auto rest = address.substring (8);
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);
    auto host = authority.fromLastOccurrenceOf ("@", false, false);
    if (host.startsWithChar ('['))
        host = host.upToFirstOccurrenceOf ("]", false, false).substring (1);
    else
        host = host.upToFirstOccurrenceOf (":", false, false);
    return host.isNotEmpty();
}

UrlLauncher::Result UrlLauncher::openWebPage (const juce::String& address)
{
    if (! isSafeWebAddress (address))
        return Result::invalidAddress;
    return startOpener (address) ? Result::started : Result::cannotStart;
}

juce::String UrlLauncher::describeFailure (Result result)
{
    switch (result)
    {
        case Result::started:        return {};
        case Result::invalidAddress: return invalidAddressText;
        case Result::cannotStart:    return cannotStartText;
    }
    return cannotStartText;
}

bool UrlLauncher::startOpener (const juce::String& argument)
{
    const auto opener = findOnPath ("xdg-open", juce::SystemStats::getEnvironmentVariable ("PATH", {}));
    // JUCE drops empty arguments, which would start xdg-open with none.
    if (! opener.existsAsFile() || argument.isEmpty())
        return false;

    auto child = std::make_unique<juce::ChildProcess>();
    if (! child->start (juce::StringArray { opener.getFullPathName(), argument }, 0))
        return false;
    reaper().adopt (std::move (child));
    return true;
}

juce::File UrlLauncher::findOnPath (const juce::String& name, const juce::String& pathValue)
{
    for (const auto& folder : juce::StringArray::fromTokens (pathValue, ":", {}))
    {
        // A relative entry would make the working folder choose the program.
        if (! folder.startsWithChar ('/'))
            continue;
        const auto candidate = juce::File (folder).getChildFile (name);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}
} // namespace cmn
