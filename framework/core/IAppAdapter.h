#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <vector>

namespace juce
{
class AudioDeviceManager;
}

namespace kvb
{
class Preset;
}

namespace cmn
{
/** The product's constants as framework code sees them, one object per process.

    The product supplies the implementation; framework classes (processor, editor, dialogs,
    preset manager) ask this interface instead of depending on product classes.
*/
class IAppAdapter
{
public:
    virtual ~IAppAdapter() = default;

    virtual juce::String getProductTitle() const = 0;
    virtual juce::URL getWebsiteUrl() const = 0;
    /** The rights line the about panel draws under the title. */
    virtual juce::String getRightsNotice() const = 0;
    virtual juce::String getVersionString() const = 0;
    virtual int getLogoResourceId() const = 0;
    virtual juce::String getContactUrl() const = 0;
    virtual juce::String getPresetFileExtension() const = 0;
    /** Appends the embedded factory presets in their fixed order. */
    virtual bool getFactoryPresets (std::vector<kvb::Preset>& presets) const = 0;
    virtual juce::String getBundleIdentifier() const = 0;
    virtual juce::String getPluginCode() const = 0;
    /** Where the update documents live: an https address ending in "/"; empty when the product
        has no update server. The settings file's "update_server_root" overrides it. */
    virtual juce::String getUpdateServerRoot() const { return {}; }
    /** Root pages of well-known web sites that tell whether the internet can be reached, tried
        in this order. The settings file's "connectivity_probe_urls" overrides them. */
    virtual juce::StringArray getConnectivityProbeUrls() const { return {}; }

    /** The process-wide adapter, created on first use and kept until static destruction. */
    static IAppAdapter* getInstance();

    /** Guards writes of wrapperType. */
    juce::CriticalSection lock;
    /** JUCE's wrapper type of this process's plug-in instances (1 VST2, 2 VST3, 6 standalone);
        0 until the first processor is constructed. */
    std::atomic<int> wrapperType { 0 };
    /** Tail length in seconds as edited in the settings dialog. */
    juce::Value tailLength { juce::var (0.0) };
    /** The standalone host's device manager; null in plug-in builds. */
    juce::AudioDeviceManager* standaloneDeviceManager = nullptr;
};

/** The product's adapter: the live one, or a new one when none is alive. Declared here, defined
    by the product; thread-safe. */
std::shared_ptr<IAppAdapter> makeAppAdapter();

} // namespace cmn
