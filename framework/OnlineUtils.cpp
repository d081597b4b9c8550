#include "framework/OnlineUtils.h"

namespace cmn
{
bool OnlineUtils::isUrlReachable (const juce::URL& url, int timeoutMs)
{
    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (5);

    // libcurl's connection time-out covers the handshake only; the answer's wait is bounded by
    // JUCE's low-speed floor over the same time, after which the stream reports an error.
    return stream.connect (nullptr) && ! stream.isError() && stream.getStatusCode() > 0;
}

bool OnlineUtils::isInternetAvailable (const juce::StringArray& probeUrls)
{
    for (const auto& address : probeUrls)
        if (isUrlReachable (juce::URL (address), probeTimeoutMs))
            return true;
    return false;
}
} // namespace cmn
