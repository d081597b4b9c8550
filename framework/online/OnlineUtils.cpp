/*
 * Implements the network probes and the address rules. Both probes come down to answers on one
 * stream. The two getters prefer the settings file's value over the product's.
 * isAllowedServerAddress limits which addresses the update code may ask.
 */
#include "framework/online/OnlineUtils.h"

#include "framework/core/IAppAdapter.h"
#include "framework/resources/SettingsFile.h"
#include "framework/core/UrlLauncher.h"

namespace cmn
{
bool OnlineUtils::isUrlReachable (const juce::URL& url, int timeoutMs)
{
    // false makes this a GET with no posted body.
    juce::WebInputStream stream (url, false);
    return answers (stream, timeoutMs);
}

bool OnlineUtils::answers (juce::WebInputStream& stream, int timeoutMs)
{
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

juce::String OnlineUtils::getUpdateServerRoot()
{
    // The trim means a value of only blanks falls back to the product's root.
    const auto configured = SettingsFile::getInstance()->getString (updateServerRootKey).trim();
    return configured.isNotEmpty() ? configured : IAppAdapter::getInstance()->getUpdateServerRoot();
}

juce::StringArray OnlineUtils::getConnectivityProbeUrls()
{
    // Splits on spaces, tabs and line breaks; runs of separators leave empty tokens, which the
    // next line drops.
    auto configured = juce::StringArray::fromTokens (SettingsFile::getInstance()->getString (probeUrlsKey), " \t\r\n", {});
    configured.removeEmptyStrings();
    return configured.isEmpty() ? IAppAdapter::getInstance()->getConnectivityProbeUrls() : configured;
}

bool OnlineUtils::isAllowedServerAddress (const juce::String& address)
{
    if (address.startsWith ("https://"))
        return UrlLauncher::isSafeWebAddress (address);

    // Loopback only, so that nothing readable by others on the network is ever asked in clear.
    if (! address.startsWith ("http://") || ! UrlLauncher::isSafeWebAddress ("https://" + address.substring (7)))
        return false;
    const auto rest = address.substring (7);
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);
    for (const juce::String host : { "127.0.0.1", "[::1]" })
    {
        if (authority == host)
            return true;
        if (authority.startsWith (host + ":"))
        {
            const auto port = authority.substring (host.length() + 1);
            // A host followed by a colon decides at once: a non-empty port of at most five digits
            // passes, anything else is refused.
            return port.isNotEmpty() && port.length() <= 5 && port.containsOnly ("0123456789");
        }
    }
    return false;
}
} // namespace cmn
