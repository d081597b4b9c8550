#include "framework/resources/SettingsFile.h"

#include "framework/resources/Themes.h"
#include "framework/core/ThreadShutdown.h"
#include "framework/core/XdgConfigHome.h"
#include "plugin_base/io/BoundedXml.h"
#include "plugin_base/io/RegularFile.h"
#include "plugin_base/state/UIState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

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

/** Deeper than anything written here ("Colours" > "Theme" is the deepest, at 3), shallow enough
    that JUCE's indented writing cannot blow a file up: each level costs two blanks per line. */
constexpr int maxSettingsDepth = 16;

constexpr int keptDamagedCopies = 5;

/** The number a text holds, when it holds nothing but a finite number. */
std::optional<double> strictNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        const auto d = static_cast<double> (value);
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }
    if (value.isBool())
        return static_cast<bool> (value) ? 1.0 : 0.0;

    const auto text = value.toString().trim();
    if (text.isEmpty())
        return std::nullopt;
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const auto d = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || *end != 0 || ! std::isfinite (d))
        return std::nullopt;
    return d;
}

struct KeyRule
{
    enum class Kind
    {
        /** One of `choices`. */
        numberSet,
        /** Between `low` and `high`. */
        numberRange,
        /** "1", "0", "true" or "false". */
        boolean,
    };

    const char* key;
    Kind kind;
    std::vector<double> choices;
    double low = 0.0, high = 0.0;
    /** What replaces a value out of its range; void: the key is removed. */
    juce::var fallback;

    bool accepts (const juce::var& value) const
    {
        if (kind == Kind::boolean)
        {
            if (value.isBool())
                return true;
            const auto text = value.toString().trim();
            return text == "0" || text == "1" || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("false");
        }
        const auto number = strictNumber (value);
        if (! number.has_value())
            return false;
        if (kind == Kind::numberRange)
            return *number >= low && *number <= high;
        return std::any_of (choices.begin(), choices.end(), [&] (double c) { return std::abs (*number - c) < 1.0e-6; });
    }
};

/** Every root key with a range or a set. Text keys ("theme_name", "default_font") are
    normalised where they are used. */
const std::vector<KeyRule>& keyRules()
{
    static const std::vector<KeyRule> rules = []
    {
        const auto& offered = kvb::UIState::offeredScales;
        const std::vector<double> scales (std::begin (offered), std::end (offered));
        const auto [lowest, highest] = std::minmax_element (scales.begin(), scales.end());
        return std::vector<KeyRule> {
            { "view_mode", KeyRule::Kind::numberSet, { 0.0, 1.0 }, 0.0, 0.0, 0 },
            { "view_scale", KeyRule::Kind::numberSet, scales, 0.0, 0.0, 1.0 },
            // The desktop scale: within the scales the editor offers, else none at all.
            { "global_scale", KeyRule::Kind::numberRange, {}, *lowest, *highest, {} },
            { "show_all_audio_device_rates", KeyRule::Kind::boolean, {}, 0.0, 0.0, true },
            { "native_window", KeyRule::Kind::boolean, {}, 0.0, 0.0, {} },
            { "refresh_param_tree", KeyRule::Kind::boolean, {}, 0.0, 0.0, true },
        };
    }();
    return rules;
}

/** A file read and checked whole: the bytes as read, the document, and the keys whose values
    were out of range (already replaced in `tree`). */
struct CheckedFile
{
    kvb::RegularFile::Status status = kvb::RegularFile::Status::missing;
    juce::MemoryBlock bytes;
    juce::ValueTree tree;
    juce::StringArray badKeys;
    /** Read, parsed, of the expected structure, and every value in range. */
    bool isGood() const { return tree.isValid() && badKeys.isEmpty(); }
};

CheckedFile readSettingsFile (const juce::File& file, const juce::StringArray& expected)
{
    CheckedFile result;
    result.status = kvb::RegularFile::read (file, kvb::BoundedXml::maxFileSize, result.bytes);
    if (result.status != kvb::RegularFile::Status::ok)
        return result;
    const auto xml = kvb::BoundedXml::parseBytes (result.bytes.getData(), result.bytes.getSize(), maxSettingsDepth);
    if (! SettingsFile::isValidSettingsXml (xml.get(), expected))
        return result;
    result.tree = juce::ValueTree::fromXml (*xml);
    result.badKeys = SettingsFile::sanitiseValues (result.tree);
    return result;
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

/** A copy's number: the digits of its name's suffix without leading zeros, "" for the first
    name. Any number of digits compares as the number does: by length, then digit by digit. */
bool isHigherCopyNumber (const juce::String& a, const juce::String& b)
{
    return a.length() != b.length() ? a.length() > b.length() : a.compare (b) > 0;
}

juce::String copyNumberPlusOne (const juce::String& digits)
{
    auto text = digits.toStdString();
    int i = (int) text.size() - 1;
    for (; i >= 0 && text[(size_t) i] == '9'; --i)
        text[(size_t) i] = '0';
    if (i < 0)
        text.insert (text.begin(), '1');
    else
        ++text[(size_t) i];
    return text;
}

/** The longest file name Linux file systems take, in bytes. */
constexpr int maxFileNameBytes = 255;

/** The files this process wrote while its settings held nothing but the defaults. They hold no
    user's data: a later load in this process that finds one keeps it from the backup. */
class OwnDefaultFiles
{
public:
    void remember (const juce::MemoryBlock& bytes)
    {
        const std::scoped_lock sl (lock);
        if (std::find (files.begin(), files.end(), bytes) != files.end())
            return;
        if (files.size() >= 4)
            files.erase (files.begin());
        files.push_back (bytes);
    }

    bool contains (const juce::MemoryBlock& bytes)
    {
        const std::scoped_lock sl (lock);
        return std::find (files.begin(), files.end(), bytes) != files.end();
    }

private:
    std::mutex lock;
    std::vector<juce::MemoryBlock> files;
};

OwnDefaultFiles& ownDefaultFiles()
{
    static OwnDefaultFiles files;
    return files;
}

/** A host that exits while the message thread is saving ends the process in the middle of the
    write, and the hidden temporary file stays in the user's folder. The exit (the shutdown of
    our threads, before the module's statics go) waits for a save under way, and no save starts
    after it began: a change made in that last moment is lost, as it would have been a moment
    earlier; a host that closes the plug-in saves before. Never destroyed: a save may come from
    a destructor that runs after the statics. */
struct ExitGuard
{
    std::mutex saving;
    ThreadShutdown::Registration waitForSave { [this] { const std::lock_guard<std::mutex> g (saving); } };
};

ExitGuard& exitGuard()
{
    static auto* guard = new ExitGuard();
    return *guard;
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
                         const std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>& openStream,
                         juce::String* whyNot)
{
    const auto fail = [whyNot] (const juce::String& why)
    {
        if (whyNot != nullptr)
            *whyNot = why;
        return false;
    };
    if (bytes.isEmpty())
        return fail ("nothing to write");

    // Deletes whatever is left of the temporary file when it goes.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        std::unique_ptr<juce::OutputStream> stream;
        if (openStream)
        {
            stream = openStream (temporary.getFile());
        }
        else
        {
            auto fileStream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), 16384);
            if (fileStream->failedToOpen())
                return fail (fileStream->getStatus().getErrorMessage());
            stream = std::move (fileStream);
        }
        if (stream == nullptr)
            return fail ("it could not be opened for writing");
        const auto* fileStream = dynamic_cast<juce::FileOutputStream*> (stream.get());
        const auto streamError = [fileStream] (const char* otherwise)
        { return fileStream != nullptr && fileStream->getStatus().failed() ? fileStream->getStatus().getErrorMessage() : juce::String (otherwise); };
        if (! stream->write (bytes.getData(), bytes.getSize()))
            return fail (streamError ("not every byte could be written"));
        stream->flush();
        if (fileStream != nullptr && fileStream->getStatus().failed())
            return fail (fileStream->getStatus().getErrorMessage());
    }

    // A short write that reported success still shows in the size.
    if (temporary.getFile().getSize() != static_cast<juce::int64> (bytes.getSize()))
        return fail ("not every byte reached the disk");
    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("the written file could not take the old one's place");
    return true;
}

juce::File moveAsideAsDamaged (const juce::File& damaged, const juce::File& firstName, int keep)
{
    const auto folder = firstName.getParentDirectory();
    const auto base = firstName.getFileName();

    // Every copy there is, whatever its number's length: the first name, or "_" and digits.
    struct Copy
    {
        juce::String number;
        juce::File file;
    };
    std::vector<Copy> copies;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, base + "*", juce::File::findFilesAndDirectories))
    {
        const auto name = entry.getFile().getFileName();
        if (name == base)
        {
            copies.push_back ({ {}, entry.getFile() });
        }
        else if (name.startsWith (base + "_"))
        {
            const auto suffix = name.substring (base.length() + 1);
            if (suffix.isNotEmpty() && suffix.containsOnly ("0123456789"))
                copies.push_back ({ suffix.trimCharactersAtStart ("0"), entry.getFile() });
        }
    }

    // One past the newest, so that the numbers keep the order the copies were made in even
    // after the oldest are gone; a number too long for a file name starts again from 1 (the
    // copy made now is kept whatever its number).
    juce::String highest;
    for (const auto& c : copies)
        if (isHigherCopyNumber (c.number, highest))
            highest = c.number;
    auto number = copies.empty() ? juce::String() : copyNumberPlusOne (highest);
    if ((base + "_" + number).getNumBytesAsUTF8() > (size_t) maxFileNameBytes)
        number = "1";
    const auto nameFor = [&] (const juce::String& n) { return n.isEmpty() ? firstName : folder.getChildFile (base + "_" + n); };
    auto candidate = nameFor (number);
    while (kvb::RegularFile::existsAtAll (candidate))
        candidate = nameFor (number = copyNumberPlusOne (number));

    if (std::rename (damaged.getFullPathName().toRawUTF8(), candidate.getFullPathName().toRawUTF8()) != 0)
        return {};

    // The copy just made, and the newest of the others up to `keep` in all.
    std::sort (copies.begin(), copies.end(), [] (const Copy& a, const Copy& b)
               { return isHigherCopyNumber (a.number, b.number) || (a.number == b.number && a.file.getFileName() > b.file.getFileName()); });
    for (size_t i = (size_t) juce::jmax (0, keep - 1); i < copies.size(); ++i)
        copies[i].file.deleteRecursively (false);
    return candidate;
}

SettingsFile::SettingsFile()
{
    exitGuard();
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

juce::StringArray SettingsFile::sanitiseValues (juce::ValueTree& root)
{
    juce::StringArray replaced;
    for (const auto& rule : keyRules())
    {
        const juce::Identifier key (rule.key);
        if (! root.hasProperty (key))
            continue;
        const auto value = root[key];
        // Empty text is a missing value: loading puts the default in.
        if (value.isString() && value.toString().isEmpty())
            continue;
        if (rule.accepts (value))
            continue;
        replaced.add (rule.key);
        if (rule.fallback.isVoid())
            root.removeProperty (key, nullptr);
        else
            root.setProperty (key, rule.fallback, nullptr);
    }
    return replaced;
}

bool SettingsFile::moveDamagedFile (const juce::File& damaged)
{
    const auto copy = moveAsideAsDamaged (damaged, damaged.getSiblingFile (".settings_damaged"), keptDamagedCopies);
    if (copy == juce::File())
    {
        report ("could not move the damaged settings file aside: " + damaged.getFullPathName());
        return false;
    }
    report ("damaged settings file moved to " + copy.getFullPathName());
    return true;
}

void SettingsFile::report (const juce::String& message)
{
    loadReport.add (message);
    juce::Logger::writeToLog ("Korvane settings: " + message);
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
    // A link the user made is written through only to a regular file beside it; anything else
    // it points to is left as it is, and the settings live in memory only.
    writeTarget = kvb::RegularFile::writeTargetFor (file);
    if (writeTarget == juce::File())
        report ("the settings file is a link to no regular file in its folder; it is left alone and not written: "
                + file.getFullPathName());

    const auto backup = backupFileFor (file);
    const auto restoreFromBackup = [&] (const juce::String& why)
    {
        auto fromBackup = readSettingsFile (backup, expectedChildren());
        if (! fromBackup.isGood())
            return false;
        tree = fromBackup.tree;
        report (why + "; restored from the backup " + backup.getFullPathName());
        return true;
    };

    holdsOnlyDefaults = false;
    if (kvb::RegularFile::existsAtAll (file))
    {
        auto found = readSettingsFile (file, expectedChildren());
        if (found.isGood())
        {
            tree = found.tree;
            // The backup is the file exactly as it was read and checked, never an unchecked one,
            // and never the defaults this process wrote when it had nothing better.
            const auto backupTarget = kvb::RegularFile::writeTargetFor (backup);
            juce::String whyNot;
            if (backupTarget != juce::File() && ! ownDefaultFiles().contains (found.bytes)
                && ! replaceFileContent (backupTarget, found.bytes, {}, &whyNot))
                report ("the backup could not be refreshed (" + whyNot + "): " + backupTarget.getFullPathName());
        }
        else
        {
            if (found.status != kvb::RegularFile::Status::ok)
                report ("the settings file is " + juce::String (kvb::RegularFile::describe (found.status)));
            else if (! found.tree.isValid())
                report ("the settings file does not parse or is not of the expected structure");
            else
                report ("the settings file holds values out of range: " + found.badKeys.joinIntoString (", "));

            // What could not be moved aside is never overwritten: the session runs from memory.
            if (writeTarget != juce::File() && ! moveDamagedFile (writeTarget))
            {
                report ("it is left as it is, and the settings are not written in this session");
                writeTarget = juce::File();
            }

            if (! restoreFromBackup ("the settings file could not be used"))
            {
                if (found.tree.isValid())
                    tree = found.tree; // its bad values already replaced by their defaults
                else
                    holdsOnlyDefaults = true;
            }
        }
    }
    else if (! restoreFromBackup ("the settings file is missing"))
    {
        holdsOnlyDefaults = true;
    }

    if (writeTarget != juce::File())
        if (const auto made = writeTarget.getParentDirectory().createDirectory(); made.failed())
            report ("the settings folder cannot be made (" + made.getErrorMessage() + "): "
                    + writeTarget.getParentDirectory().getFullPathName());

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

bool SettingsFile::save()
{
    // Said once, when the load found it so.
    if (writeTarget == juce::File())
        return false;

    juce::String text;
    if (const auto xml = tree.createXml())
        text = xml->toString();
    const auto bytes = toCrLfBytes (text);
    juce::String whyNot;
    const std::lock_guard<std::mutex> exiting (exitGuard().saving);
    if (ThreadShutdown::hasBegun())
        return false;
    if (! replaceFileContent (writeTarget, bytes, {}, &whyNot))
    {
        // Once per run of failures: every change tries again.
        if (! writeFailing)
            report ("the settings could not be written (" + whyNot + "): " + writeTarget.getFullPathName()
                    + "; they are kept in memory, and the files there are left as they are");
        writeFailing = true;
        return false;
    }
    if (writeFailing)
        juce::Logger::writeToLog ("Korvane settings: written again: " + writeTarget.getFullPathName());
    writeFailing = false;
    if (holdsOnlyDefaults)
        ownDefaultFiles().remember (bytes);
    return true;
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
        if (const auto xml = kvb::BoundedXml::parseFile (file, kvb::BoundedXml::maxFileSize, nullptr, maxSettingsDepth))
        {
            fromFile = juce::ValueTree::fromXml (*xml);
            sanitiseValues (fromFile);
        }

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
    holdsOnlyDefaults = false;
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
