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
    /** isUrlReachable on a stream the caller made for the address (GET, no body), so that
        another thread may cancel it. */
    static bool answers (juce::WebInputStream& stream, int timeoutMs);

    /** Tries the addresses in their order and returns true at the first that answers; the rest
        are not asked. */
    static bool isInternetAvailable (const juce::StringArray& probeUrls);

    /** Settings file root properties that override the product's addresses, for test servers
        and mirrors: the update root, and the probe addresses separated by blanks. */
    static constexpr const char* updateServerRootKey = "update_server_root";
    static constexpr const char* probeUrlsKey = "connectivity_probe_urls";

    /** The update root: the settings file's when it holds one, else the product's. Message
        thread (the settings tree has no lock). */
    static juce::String getUpdateServerRoot();
    /** The probe addresses: the settings file's when it holds any, else the product's. Message
        thread. */
    static juce::StringArray getConnectivityProbeUrls();

    /** Whether the update check and the downloader may ask this address: https with a host, or
        plain http to 127.0.0.1 or [::1] only (local test servers); either way made of the
        characters a web address allows and no longer than UrlLauncher::maxAddressLength. */
    static bool isAllowedServerAddress (const juce::String& address);

private:
    OnlineUtils() = delete;
};
} // namespace cmn
