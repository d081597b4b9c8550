#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** Network probes: whether one address answers, and whether any of a list does.

    Both block the calling thread until an answer or the time-out; call them off the audio
    thread.
*/
class OnlineUtils
{
public:
    virtual ~OnlineUtils() = default;

    /** Connection time-out of each address tried by isInternetAvailable. */
    static constexpr int probeTimeoutMs = 2000;

    /** True when a request to the address got an answer of any status (redirects followed up
        to 5). A listener that accepts but never answers counts as unreachable once the time-out
        has passed without data. */
    static bool isUrlReachable (const juce::URL& url, int timeoutMs);

    /** Tries the addresses in their order and returns true at the first that answers; the rest
        are not asked. */
    static bool isInternetAvailable (const juce::StringArray& probeUrls);

private:
    OnlineUtils() = delete;
};
} // namespace cmn
