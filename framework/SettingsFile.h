#pragma once

#include "framework/WeakSingletonHolder.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace cmn
{
/** The per-user settings of the process: a "GlobalSettings" value tree loaded from one XML file
    and saved asynchronously on the message thread after every change.

    The file lives in the maker's folder "Korvane" of the user's configuration folder
    ($XDG_CONFIG_HOME, else ~/.config) as "Korvane-Grindstone_plugin.config".
*/
class SettingsFile : private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A property of the settings tree changed (message thread). */
        virtual void settingChanged (const juce::String& key, const juce::var& newValue) = 0;
        virtual void settingsReloaded() {}
    };

    SettingsFile();
    ~SettingsFile() override;

    /** The process-wide instance, created (and loaded) on first use; it lives while a caller
        keeps the pointer. */
    static std::shared_ptr<SettingsFile> getInstance();
    static std::shared_ptr<SettingsFile> getSharedInstance (WeakSingletonHolder<SettingsFile>& holder);

    /** The settings file's location. */
    static juce::File getSettingsFileLocation();

    void load();
    void save();

    juce::var getValue (const juce::String& key) const;
    void setValue (const juce::String& key, const juce::var& value);
    juce::String getString (const juce::String& key);
    bool getBool (const juce::String& key);
    /** 0 when the key is absent. */
    int getIntValue (const juce::String& key);
    float getFloatValue (const juce::String& key, float defaultValue);
    double getDoubleValue (const juce::String& key, double defaultValue);

    /** The settings tree. Changes made to it directly (without undo) notify and save like any other. */
    juce::ValueTree& getTree() noexcept { return tree; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    struct AsyncSettingsSaver : juce::AsyncUpdater
    {
        explicit AsyncSettingsSaver (SettingsFile& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.save(); }
        SettingsFile& owner;
    };

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { saver.triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { saver.triggerAsyncUpdate(); }

    juce::CriticalSection listenerLock;
    juce::ListenerList<Listener> listeners;
    juce::File file;
    juce::ValueTree tree { "GlobalSettings" };
    bool loaded = false;
    AsyncSettingsSaver saver { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

} // namespace cmn
