/*
 * Supplies the framework with this product's fixed identity. Each override returns a constant,
 * except getFactoryPresets, which reads embedded resources. The static getSharedInstance provides
 * the one adapter that makeAppAdapter hands out.
 */
#pragma once

#include "framework/core/IAppAdapter.h"
#include "framework/core/WeakSingletonHolder.h"

#include <memory>

/** Korvane-Grindstone's answers to the framework's product questions. */
class AppAdapterImpl : public cmn::IAppAdapter
{
public:
    /* The same title appears in the message that XServerLossGuard prints to stderr when the X
       connection is lost. */
    juce::String getProductTitle() const override { return "Korvane-Grindstone"; }
    juce::URL getWebsiteUrl() const override { return juce::URL ("https://www.korvane.com"); }
    juce::String getRightsNotice() const override
    {
        return juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2026 Korvane. All rights reserved."));
    }
    juce::String getVersionString() const override { return "1.0.0"; }
    int getLogoResourceId() const override { return 36; }
    juce::String getContactUrl() const override { return "https://www.korvane.com/contact/"; }
    /* Includes the leading dot. */
    juce::String getPresetFileExtension() const override { return ".grindstone_preset"; }
    /* Defined in the source file: it reads the factory list from embedded resources in a fixed
       order and always returns true. */
    bool getFactoryPresets (std::vector<kvb::Preset>& presets) const override;
    juce::String getBundleIdentifier() const override { return "com.korvane.grindstone"; }
    juce::String getPluginCode() const override { return "gstn"; }
    juce::String getUpdateServerRoot() const override { return "https://www.korvane.com/updates/"; }
    juce::StringArray getConnectivityProbeUrls() const override
    {
        return { "http://www.google.com", "http://www.microsoft.com", "http://www.apple.com", "https://www.wikipedia.org/" };
    }

    /** The live adapter, or a new one when none is alive. Thread-safe. */
    static std::shared_ptr<AppAdapterImpl> getSharedInstance();
};
