#include "framework/resources/SettingsFile.h"

#include "framework/resources/Themes.h"
#include "framework/core/XdgConfigHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace cmn
{
namespace
{
const juce::Identifier rootType { "GlobalSettings" };

const juce::StringArray& expectedChildren()
{
    static const juce::StringArray names { "RecentPaths", "Colours", "ActiveThemes" };
    return names;
}

juce::File backupFileFor (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + "_bak");
}

/** JUCE's XML text already ends its lines with CR LF; a bare line feed inside it still becomes
    CR LF, so that every line of the file ends the same way. */
juce::MemoryBlock toCrLfBytes (const juce::String& text)
{
    juce::MemoryOutputStream out;
    const auto* utf8 = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();
    for (size_t i = 0; i < length; ++i)
    {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            out.writeByte ('\r');
        out.writeByte (utf8[i]);
    }
    return out.getMemoryBlock();
}

/** A scale factor from the settings goes to the desktop only when it is a usable one, and only
    on the message thread (JUCE wants its lock for it); a load on another thread posts it.
    An absent or broken value leaves the desktop's scale alone: 0 would make every coordinate
    conversion divide by zero. */
void applyGlobalScale (const juce::var& value)
{
    if (value.isVoid())
        return;
    const auto scale = static_cast<float> (static_cast<double> (value));
    if (! std::isfinite (scale) || scale <= 0.0f)
        return;

    auto apply = [scale] { juce::Desktop::getInstance().setGlobalScaleFactor (scale); };
    if (juce::MessageManager::existsAndIsCurrentThread())
        apply();
    else
        juce::MessageManager::callAsync (apply);
}

std::unique_ptr<juce::OutputStream> openFileStream (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}
} // namespace

juce::PropertiesFile::Options createSettingsFileOptions (const juce::String& suffix, const juce::String& extension)
{
    juce::PropertiesFile::Options options;
    options.applicationName = juce::String ("Korvane-Grindstone").removeCharacters ("\"#@,;:<>*^|?\\/").replaceCharacter (' ', '_')
                              + suffix;
    options.filenameSuffix = extension.startsWithChar ('.') ? extension : "." + extension;
    options.folderName = "Korvane";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    return options;
}

juce::File getSettingsFilePath (const juce::PropertiesFile::Options& options)
{
    return getXdgConfigHome().getChildFile (options.folderName).getChildFile (options.applicationName + options.filenameSuffix);
}

bool replaceFileContent (const juce::File& target,
                         const juce::MemoryBlock& bytes,
                         const std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>& openStream)
{
    if (bytes.isEmpty())
        return false;

    // Deletes whatever is left of the temporary file when it goes.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = openStream ? openStream (temporary.getFile()) : openFileStream (temporary.getFile());
        if (stream == nullptr)
            return false;
        if (! stream->write (bytes.getData(), bytes.getSize()))
            return false;
        stream->flush();
        if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (stream.get()))
            if (fileStream->getStatus().failed())
                return false;
    }

    // A short write that reported success still shows in the size.
    if (temporary.getFile().getSize() != static_cast<juce::int64> (bytes.getSize()))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

SettingsFile::SettingsFile()
{
    load();
}

SettingsFile::~SettingsFile()
{
    tree.removeListener (this);

    // A change of the last message-loop turn (a theme picked just before the host closes the
    // plug-in) would otherwise never reach the disk.
    if (saver.isUpdatePending())
    {
        saver.cancelPendingUpdate();
        save();
    }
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
    return getSettingsFilePath (createSettingsFileOptions ("_plugin", ".config"));
}

bool SettingsFile::isValidSettingsXml (const juce::XmlElement* xml, const juce::StringArray& expected)
{
    if (xml == nullptr || ! xml->hasTagName (rootType.toString()))
        return false;

    int index = 0;
    for (const auto* child : xml->getChildIterator())
    {
        if (child->hasTagName ("AdvState"))
            continue;
        if (index >= expected.size() || ! child->hasTagName (expected[index]))
            return false;
        ++index;
    }
    return index == expected.size();
}

void SettingsFile::moveDamagedFile()
{
    const auto folder = file.getParentDirectory();
    auto candidate = folder.getChildFile (".settings_damaged");
    for (int n = 1; candidate.existsAsFile(); ++n)
        candidate = folder.getChildFile (".settings_damaged_" + juce::String (n));
    file.moveFileTo (candidate);
}

void SettingsFile::load()
{
    if (loaded)
        return;
    loaded = true;

    const std::pair<const char*, juce::var> defaults[] = {
        { "view_mode", 0 },
        { "view_scale", 1.0 },
        { "theme_name", "Default" },
        { "default_font", "Inter" },
        { "show_all_audio_device_rates", true },
    };

    file = getSettingsFileLocation();
    if (file.existsAsFile())
    {
        const auto backup = backupFileFor (file);
        if (const auto xml = juce::parseXML (file); isValidSettingsXml (xml.get(), expectedChildren()))
        {
            tree = juce::ValueTree::fromXml (*xml);
            file.copyFileTo (backup);
        }
        else
        {
            moveDamagedFile();
            const auto fromBackup = backup.existsAsFile() ? juce::parseXML (backup) : nullptr;
            if (isValidSettingsXml (fromBackup.get(), expectedChildren()))
                tree = juce::ValueTree::fromXml (*fromBackup);
            else
                file.getParentDirectory().createDirectory();
        }
    }
    else
    {
        file.getParentDirectory().createDirectory();
    }

    for (const auto& [key, value] : defaults)
        if (tree[key].toString().isEmpty())
            tree.setProperty (key, value, nullptr);

    for (const auto& child : expectedChildren())
        if (! tree.getChildWithName (child).isValid())
            tree.appendChild (juce::ValueTree (child), nullptr);

    initThemes();
    applyGlobalScale (tree["global_scale"]);

    // A new or repaired file is written at once.
    save();
    tree.addListener (this);
}

void SettingsFile::initThemes()
{
    auto active = getActiveThemesTree();
    if (! active.hasProperty ("first"))
        active.setProperty ("first", "Default", nullptr);
    if (! active.hasProperty ("second"))
        active.setProperty ("second", "Dark", nullptr);

    const auto first = active["first"].toString();
    const auto second = active["second"].toString();
    const auto themeName = tree["theme_name"].toString();
    if (themeName != first && themeName != second)
        tree.setProperty ("theme_name", first, nullptr);
    setActiveThemeNames (first, second);

    const auto definitions = createThemeDefinitions();
    auto colours = getColoursTree();
    if (colours.getNumChildren() == 0)
    {
        colours.copyPropertiesAndChildrenFrom (definitions, nullptr);
        return;
    }

    for (const auto& builtIn : definitions)
        if (! colours.getChildWithProperty ("theme_name", builtIn["theme_name"]).isValid())
            colours.appendChild (builtIn.createCopy(), nullptr);

    for (auto theme : colours)
    {
        const auto builtIn = definitions.getChildWithProperty ("theme_name", theme["theme_name"]);
        if (builtIn.isValid())
        {
            for (const auto& entry : getThemeColourRegistry())
            {
                const auto id = juce::Identifier (entry.info.id);
                const auto text = theme[id].toString();
                if (text.isEmpty() || text == "00000000")
                    theme.setProperty (id, builtIn[id], nullptr);
            }
            // The built-in definitions carry no extras: they are stored empty.
            for (const auto& extra : getThemeExtraAttributeNames())
                if (! theme.hasProperty (extra))
                    theme.setProperty (extra, juce::String(), nullptr);
        }
        else
        {
            const std::pair<const char*, juce::var> userDefaults[] = {
                { "straight_connections", false },  { "connection_style", "1" },       { "square_iolets", false },
                { "square_object_corners", false }, { "object_flag_outlined", false }, { "iolet_spacing_edge", false },
                { "highlight_syntax", true },
            };
            for (const auto& [extra, value] : userDefaults)
                if (! theme.hasProperty (extra))
                    theme.setProperty (extra, value, nullptr);
        }
    }
}

void SettingsFile::save()
{
    if (file == juce::File())
        return;

    juce::String text;
    if (const auto xml = tree.createXml())
        text = xml->toString();
    replaceFileContent (file, toCrLfBytes (text));
}

void SettingsFile::reloadFromDisk()
{
    if (changed)
    {
        changed = false;
        return;
    }

    {
        // The changes below come from the file: they neither mark the settings changed nor
        // need saving.
        const juce::ScopedValueSetter<bool> fromDisk (reloading, true);

        juce::ValueTree fromFile;
        if (const auto xml = juce::parseXML (file))
            fromFile = juce::ValueTree::fromXml (*xml);

        for (auto child : tree)
        {
            const auto source = fromFile.getChildWithName (child.getType());
            if (source.isValid())
            {
                child.copyPropertiesAndChildrenFrom (source, nullptr);
            }
            else
            {
                child.removeAllProperties (nullptr);
                child.removeAllChildren (nullptr);
            }
        }
        tree.copyPropertiesFrom (fromFile, nullptr);
        saver.cancelPendingUpdate();
    }

    listeners.call ([] (Listener& l) { l.settingsReloaded(); });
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

void SettingsFile::addMissingDefaults (const std::vector<std::pair<juce::String, juce::var>>& defaultsToAdd)
{
    bool added = false;
    for (const auto& [key, value] : defaultsToAdd)
    {
        if (tree.hasProperty (key))
            continue;
        tree.setProperty (key, value, nullptr);
        added = true;
    }
    if (added)
        saver.triggerAsyncUpdate();
}

void SettingsFile::setRecentPath (const juce::String& purpose, const juce::String& folder)
{
    if (purpose.isEmpty())
        return;
    tree.getChildWithName ("RecentPaths").setProperty (purpose, folder, nullptr);
}

juce::ValueTree SettingsFile::getColoursTree() const
{
    return tree.getChildWithName ("Colours");
}

juce::ValueTree SettingsFile::getActiveThemesTree() const
{
    return tree.getChildWithName ("ActiveThemes");
}

juce::ValueTree SettingsFile::getThemeTree (const juce::String& name) const
{
    for (const auto& theme : getColoursTree())
        if (theme.hasProperty ("theme_name") && theme["theme_name"].toString() == name)
            return theme;
    return {};
}

bool SettingsFile::isNativeWindow()
{
    return getInstance()->getBool ("native_window");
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

kvb::Connection SettingsFile::subscribe (const juce::String& key,
                                         kvb::Trackable& subscriber,
                                         std::function<void (const juce::String&)> function)
{
    auto connection = changedSignal.connect (std::move (function));
    subscriber.addTrackedConnection (connection);

    auto& records = subscriptions[key];
    std::erase_if (records, [] (const auto& record) { return ! record.second.isConnected(); });
    records.emplace_back (&subscriber, connection);
    return connection;
}

void SettingsFile::noteChange()
{
    if (! reloading)
        changed = true;
    saver.triggerAsyncUpdate();
}

void SettingsFile::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    const auto value = changedTree[property];
    const auto key = property.toString();
    listeners.call ([&] (Listener& l) { l.settingChanged (key, value); });
    changedSignal (key);
    noteChange();
}

} // namespace cmn
