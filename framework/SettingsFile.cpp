/*
 * Loads the settings tree from its XML file once, fills in missing default properties and child
 * sections, and writes the result back. From then on it listens to the tree. Each property change
 * is passed to the listeners, and any change schedules an asynchronous save that merges a burst of
 * changes into one write.
 */
#include "framework/SettingsFile.h"

namespace cmn
{
namespace
{
const juce::Identifier rootType { "GlobalSettings" };
const char* const expectedChildren[] = { "RecentPaths", "Colours", "ActiveThemes" };
} // namespace

SettingsFile::SettingsFile()
{
    load();
}

SettingsFile::~SettingsFile()
{
    tree.removeListener (this);
}

std::shared_ptr<SettingsFile> SettingsFile::getInstance()
{
    static WeakSingletonHolder<SettingsFile> holder;
    return getSharedInstance (holder);
}

std::shared_ptr<SettingsFile> SettingsFile::getSharedInstance (WeakSingletonHolder<SettingsFile>& holder)
{
    return holder.getOrCreate();
}

juce::File SettingsFile::getSettingsFileLocation()
{
    juce::File base;
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // A relative or empty XDG_CONFIG_HOME is ignored in favour of the platform's application data
    // folder.
    if (juce::File::isAbsolutePath (xdg))
        base = juce::File (xdg);
    else
        base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return base.getChildFile ("Korvane").getChildFile ("Korvane-Grindstone_plugin.config");
}

void SettingsFile::load()
{
    // The constructor loads, so the getters' calls return here at once.
    if (loaded)
        return;
    loaded = true;

    file = getSettingsFileLocation();
    if (file.existsAsFile())
        if (auto xml = juce::parseXML (file); xml != nullptr && xml->hasTagName (rootType.toString()))
            tree = juce::ValueTree::fromXml (*xml);

    // A missing or unparsable file, or one with another root tag, leaves a fresh empty
    // GlobalSettings tree.
    if (! tree.hasType (rootType))
        tree = juce::ValueTree (rootType);

    const std::pair<const char*, juce::var> defaults[] = {
        { "view_mode", 0 },
        { "view_scale", 1.0 },
        { "theme_name", "Default" },
        { "default_font", "Inter" },
        { "show_all_audio_device_rates", true },
    };
    // A property whose text is empty counts as missing and gets its default, just like one that
    // was never set.
    for (const auto& [key, value] : defaults)
        if (tree[key].toString().isEmpty())
            tree.setProperty (key, value, nullptr);

    for (auto* child : expectedChildren)
        if (! tree.getChildWithName (child).isValid())
            tree.appendChild (juce::ValueTree (child), nullptr);

    file.getParentDirectory().createDirectory();
    // Writing now creates the file on first run with every default present.
    save();
    // The listener is attached last, so filling in defaults neither notifies listeners nor
    // schedules a save.
    tree.addListener (this);
}

void SettingsFile::save()
{
    // Nothing is written before load has chosen a location.
    if (file == juce::File())
        return;
    if (auto xml = tree.createXml())
        xml->writeTo (file);
}

juce::var SettingsFile::getValue (const juce::String& key) const
{
    return tree[juce::Identifier (key)];
}

void SettingsFile::setValue (const juce::String& key, const juce::var& value)
{
    tree.setProperty (key, value, nullptr);
}

juce::String SettingsFile::getString (const juce::String& key)
{
    load();
    return tree[juce::Identifier (key)].toString();
}

bool SettingsFile::getBool (const juce::String& key)
{
    load();
    return static_cast<bool> (tree[juce::Identifier (key)]);
}

int SettingsFile::getIntValue (const juce::String& key)
{
    load();
    const auto* v = tree.getPropertyPointer (key);
    // An absent key gives 0, unlike getDoubleValue, which returns the caller's default.
    return v != nullptr ? static_cast<int> (*v) : 0;
}

float SettingsFile::getFloatValue (const juce::String& key, float defaultValue)
{
    return static_cast<float> (getDoubleValue (key, defaultValue));
}

double SettingsFile::getDoubleValue (const juce::String& key, double defaultValue)
{
    load();
    const auto* v = tree.getPropertyPointer (key);
    return v != nullptr ? static_cast<double> (*v) : defaultValue;
}

void SettingsFile::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    if (listener != nullptr)
        listeners.add (listener);
}

void SettingsFile::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.remove (listener);
}

void SettingsFile::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    const auto value = changedTree[property];
    const auto key = property.toString();
    listeners.call ([&] (Listener& l) { l.settingChanged (key, value); });
    // Several changes made before the message thread runs lead to a single save.
    saver.triggerAsyncUpdate();
}

} // namespace cmn
