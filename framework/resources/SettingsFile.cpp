#include "framework/resources/SettingsFile.h"

#include "framework/resources/Themes.h"
#include "framework/core/ThreadShutdown.h"
#include "framework/core/XdgConfigHome.h"
#include "plugin_base/io/BoundedXml.h"
#include "plugin_base/io/NumberText.h"
#include "plugin_base/io/RegularFile.h"
#include "plugin_base/state/UIState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

    // Read as "C" reads it: a host's locale may write a decimal comma.
    return kvb::NumberText::parseFinite (value.toString());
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

struct DamagedCopy
{
    /** The digits of the name's suffix without leading zeros; "" for the first name. */
    juce::String number;
    juce::File file;
};

/** Every damaged copy named after `firstName`, whatever its number's length (the first name, or
    "_" and digits), newest first. */
std::vector<DamagedCopy> damagedCopiesOf (const juce::File& firstName)
{
    const auto base = firstName.getFileName();
    std::vector<DamagedCopy> copies;
    for (const auto& entry : juce::RangedDirectoryIterator (firstName.getParentDirectory(), false, base + "*", juce::File::findFilesAndDirectories))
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
    std::sort (copies.begin(), copies.end(), [] (const DamagedCopy& a, const DamagedCopy& b)
               { return isHigherCopyNumber (a.number, b.number) || (a.number == b.number && a.file.getFileName() > b.file.getFileName()); });
    return copies;
}

juce::File damagedCopyFirstName (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (".settings_damaged");
}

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

/** An exclusive advisory lock (flock) on a lock file beside the settings file, which every
    process of this product takes around each write of the settings and the read it builds on
    (a plain read needs none: every writer renames a whole file into place). flock belongs to
    the open file, so two threads of one process exclude each other too, and the kernel drops
    the lock of a process that dies. The lock file itself is never deleted: a process could
    otherwise lock a file that another one had just unlinked. */
class SettingsLock
{
public:
    enum class State
    {
        held,
        /** Another process held it for longer than the wait. */
        timedOut,
        /** The lock file cannot be made (a read-only or missing folder): nobody can write
            there anyway, or the file system offers no locks. */
        unavailable,
    };

    SettingsLock (const juce::File& settingsFile, int waitMs)
    {
        const auto path = settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock").getFullPathName();
        // Not through a link, never blocking on a FIFO put in its place.
        fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat info {};
        if (fd < 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            release();
            state = State::unavailable;
            return;
        }

        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (waitMs);
        auto pause = std::chrono::microseconds (200);
        for (;;)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            {
                state = State::held;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
            {
                // A file system without locks (some network mounts): as unlocked as before.
                release();
                state = State::unavailable;
                return;
            }
            if (std::chrono::steady_clock::now() >= giveUp)
            {
                release();
                state = State::timedOut;
                return;
            }
            std::this_thread::sleep_for (pause);
            pause = std::min (pause * 2, std::chrono::microseconds (5000));
        }
    }

    ~SettingsLock() { release(); }

    State getState() const noexcept { return state; }
    bool isHeld() const noexcept { return state == State::held; }

private:
    void release()
    {
        if (fd >= 0)
            ::close (fd); // which drops the lock
        fd = -1;
    }

    int fd = -1;
    State state = State::unavailable;

    JUCE_DECLARE_NON_COPYABLE (SettingsLock)
};

/** The prefix of every temporary file a save makes beside the settings file (hidden). */
juce::String temporaryPrefix (const juce::File& target)
{
    return "." + target.getFileNameWithoutExtension() + "_temp";
}

/** The temporary file a save under the lock writes: always the same name, so that a save cut
    short leaves nothing the next one does not overwrite. */
juce::File lockedTemporaryFor (const juce::File& target)
{
    return target.getSiblingFile (temporaryPrefix (target) + target.getFileExtension());
}

/** Under the lock: deletes temporary files of this target that a save cut short long ago (a
    host that exited in the middle of one, or a save of a version that named them at random).
    One younger than a minute may belong to such a save still running. */
void removeStaleTemporaries (const juce::File& target)
{
    const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1.0);
    const auto pattern = temporaryPrefix (target) + "*" + target.getFileExtension();
    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, pattern, juce::File::findFiles))
        if (entry.getModificationTime() < cutoff && ! entry.getFile().isSymbolicLink())
            entry.getFile().deleteFile();
}

/** Writes `bytes` into the new file `temporary`; true when every byte reached it. */
bool writeTemporary (const juce::File& temporary,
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

    {
        std::unique_ptr<juce::OutputStream> stream;
        if (openStream)
        {
            stream = openStream (temporary);
        }
        else
        {
            auto fileStream = std::make_unique<juce::FileOutputStream> (temporary, 16384);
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
    if (temporary.getSize() != static_cast<juce::int64> (bytes.getSize()))
        return fail ("not every byte reached the disk");
    return true;
}

/** Which element of its parent a child is, the same in every copy of the file: a theme by its
    name, anything else by its type and how many of that type come before it. */
juce::String identityOf (const juce::ValueTree& child)
{
    if (child.hasType ("Theme"))
        return "Theme\n" + child["theme_name"].toString();
    int ordinal = 0;
    const auto parent = child.getParent();
    for (const auto& sibling : parent)
    {
        if (sibling == child)
            break;
        if (sibling.getType() == child.getType())
            ++ordinal;
    }
    return child.getType().toString() + "#" + juce::String (ordinal);
}

juce::ValueTree findByIdentity (const juce::ValueTree& parent, const juce::String& identity)
{
    for (const auto& child : parent)
        if (identityOf (child) == identity)
            return child;
    return {};
}

/** Applies to `target` what changed from `before` to `after`: each attribute whose text differs
    (set or removed), each child element added or removed, and the same within each child both
    hold. What `after` did not change stays as `target` has it. Values compare as the text the
    file holds. Returns whether `target` changed. */
bool applyChanges (const juce::ValueTree& before, const juce::ValueTree& after, juce::ValueTree target)
{
    bool changed = false;

    juce::Array<juce::Identifier> names;
    for (int i = 0; i < before.getNumProperties(); ++i)
        names.addIfNotAlreadyThere (before.getPropertyName (i));
    for (int i = 0; i < after.getNumProperties(); ++i)
        names.addIfNotAlreadyThere (after.getPropertyName (i));
    for (const auto& name : names)
    {
        const bool wasThere = before.hasProperty (name), isThere = after.hasProperty (name);
        if (wasThere == isThere && (! isThere || before[name].toString() == after[name].toString()))
            continue;
        if (isThere)
        {
            if (! target.hasProperty (name) || target[name].toString() != after[name].toString())
            {
                target.setProperty (name, after[name], nullptr);
                changed = true;
            }
        }
        else if (target.hasProperty (name))
        {
            target.removeProperty (name, nullptr);
            changed = true;
        }
    }

    for (const auto& child : after)
    {
        const auto identity = identityOf (child);
        const auto earlier = findByIdentity (before, identity);
        auto there = findByIdentity (target, identity);
        if (there.isValid())
        {
            changed |= applyChanges (earlier.isValid() ? earlier : juce::ValueTree (child.getType()), child, there);
        }
        else if (! earlier.isValid() || applyChanges (earlier, child, earlier.createCopy()))
        {
            // New here, or changed here while another process removed it: it stays.
            target.appendChild (child.createCopy(), nullptr);
            changed = true;
        }
    }
    for (const auto& child : before)
    {
        const auto identity = identityOf (child);
        if (findByIdentity (after, identity).isValid())
            continue;
        auto there = findByIdentity (target, identity);
        if (there.isValid())
        {
            target.removeChild (there, nullptr);
            changed = true;
        }
    }
    return changed;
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
    if (bytes.isEmpty())
    {
        if (whyNot != nullptr)
            *whyNot = "nothing to write";
        return false;
    }
    // Deletes whatever is left of the temporary file when it goes.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    if (! writeTemporary (temporary.getFile(), bytes, openStream, whyNot))
        return false;
    if (temporary.overwriteTargetFileWithTemporary())
        return true;
    if (whyNot != nullptr)
        *whyNot = "the written file could not take the old one's place";
    return false;
}

juce::File moveAsideAsDamaged (const juce::File& damaged, const juce::File& firstName, int keep, bool keepOriginal)
{
    const auto folder = firstName.getParentDirectory();
    const auto base = firstName.getFileName();
    auto copies = damagedCopiesOf (firstName);

    // One past the newest, so that the numbers keep the order the copies were made in even
    // after the oldest are gone; a number too long for a file name starts again from 1 (the
    // copy made now is kept whatever its number).
    auto number = copies.empty() ? juce::String() : copyNumberPlusOne (copies.front().number);
    if ((base + "_" + number).getNumBytesAsUTF8() > (size_t) maxFileNameBytes)
        number = "1";
    const auto nameFor = [&] (const juce::String& n) { return n.isEmpty() ? firstName : folder.getChildFile (base + "_" + n); };
    auto candidate = nameFor (number);
    while (kvb::RegularFile::existsAtAll (candidate))
        candidate = nameFor (number = copyNumberPlusOne (number));

    const auto from = damaged.getFullPathName(), to = candidate.getFullPathName();
    if ((keepOriginal ? ::link (from.toRawUTF8(), to.toRawUTF8()) : std::rename (from.toRawUTF8(), to.toRawUTF8())) != 0)
        return {};

    // The copy just made, and the newest of the others up to `keep` in all.
    for (size_t i = (size_t) juce::jmax (0, keep - 1); i < copies.size(); ++i)
        copies[i].file.deleteRecursively (false);
    return candidate;
}

std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)> SettingsFile::temporaryStreamHook;

SettingsFile::SettingsFile()
{
    exitGuard();
    load();
}

SettingsFile::~SettingsFile()
{
    tree.removeListener (this);
    closing = true;

    // A change of the last message-loop turn (a theme picked just before the host closes the
    // plug-in), or one that waited for another process's lock, would otherwise never reach the
    // disk.
    if (saver.isUpdatePending() || lockRetry.isTimerRunning())
    {
        saver.cancelPendingUpdate();
        lockRetry.stopTimer();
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

juce::File SettingsFile::keepDamagedCopy (bool& movedAside)
{
    const auto firstName = damagedCopyFirstName (writeTarget);
    movedAside = false;
    auto copy = moveAsideAsDamaged (writeTarget, firstName, keptDamagedCopies, true);
    if (copy == juce::File())
    {
        copy = moveAsideAsDamaged (writeTarget, firstName, keptDamagedCopies);
        movedAside = copy != juce::File();
    }
    if (copy == juce::File())
        report ("could not keep the damaged settings file aside: " + writeTarget.getFullPathName());
    return copy;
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

    // A repair cut short between its renames, or a failed one of an earlier version, leaves the
    // user's settings only in the newest damaged copy: better its good values than defaults.
    const auto restoreFromDamagedCopy = [&]
    {
        const auto copies = damagedCopiesOf (damagedCopyFirstName (file));
        if (copies.empty())
            return false;
        auto fromCopy = readSettingsFile (copies.front().file, expectedChildren());
        if (! fromCopy.tree.isValid())
            return false;
        tree = fromCopy.tree;
        report ("the settings file is missing; restored from the damaged copy " + copies.front().file.getFullPathName()
                + (fromCopy.badKeys.isEmpty() ? juce::String() : ", with " + fromCopy.badKeys.joinIntoString (", ") + " set back to the defaults"));
        return true;
    };

    // The backup is the file exactly as it was read and checked, never an unchecked one, and
    // never the defaults this process wrote when it had nothing better. It is written only
    // when it differs, and under the lock, whose temporary file it shares with no other writer.
    std::unique_ptr<SettingsLock> lock;
    const auto refreshBackup = [&] (const CheckedFile& found)
    {
        const auto backupTarget = kvb::RegularFile::writeTargetFor (backup);
        if (backupTarget == juce::File() || ownDefaultFiles().contains (found.bytes))
            return;
        juce::MemoryBlock current;
        if (kvb::RegularFile::read (backupTarget, found.bytes.getSize(), current) == kvb::RegularFile::Status::ok && current == found.bytes)
            return;
        if (lock == nullptr)
            lock = std::make_unique<SettingsLock> (file, lockWaitMs);
        if (lock->getState() == SettingsLock::State::timedOut)
            return; // the next load refreshes it
        juce::String whyNot;
        bool written = false;
        if (lock->isHeld())
        {
            removeStaleTemporaries (backupTarget);
            const auto temporary = lockedTemporaryFor (backupTarget);
            temporary.deleteFile();
            written = writeTemporary (temporary, found.bytes, temporaryStreamHook, &whyNot)
                      && std::rename (temporary.getFullPathName().toRawUTF8(), backupTarget.getFullPathName().toRawUTF8()) == 0;
            if (! written)
            {
                temporary.deleteFile();
                if (whyNot.isEmpty())
                    whyNot = "the written file could not take the old one's place";
            }
        }
        else
        {
            written = replaceFileContent (backupTarget, found.bytes, temporaryStreamHook, &whyNot);
        }
        if (! written)
            report ("the backup could not be refreshed (" + whyNot + "): " + backupTarget.getFullPathName());
    };

    // Reading needs no lock (every writer renames a whole file into place); writing does.
    auto found = readSettingsFile (file, expectedChildren());
    bool repaired = false;
    holdsOnlyDefaults = false;

    if (! found.isGood() && writeTarget != juce::File())
    {
        if (const auto made = writeTarget.getParentDirectory().createDirectory(); made.failed())
            report ("the settings folder cannot be made (" + made.getErrorMessage() + "): "
                    + writeTarget.getParentDirectory().getFullPathName());
        // Another process may be mending the same file: once it has, the file is good.
        lock = std::make_unique<SettingsLock> (file, lockWaitMs);
        found = readSettingsFile (file, expectedChildren());
    }

    if (found.isGood())
    {
        tree = found.tree;
        refreshBackup (found);
    }
    else if (kvb::RegularFile::existsAtAll (file))
    {
        repaired = true;
        if (found.status != kvb::RegularFile::Status::ok)
            report ("the settings file is " + juce::String (kvb::RegularFile::describe (found.status)));
        else if (! found.tree.isValid())
            report ("the settings file does not parse or is not of the expected structure");
        else
            report ("the settings file holds values out of range: " + found.badKeys.joinIntoString (", "));

        if (! restoreFromBackup ("the settings file could not be used"))
        {
            if (found.tree.isValid())
                tree = found.tree; // its bad values already replaced by their defaults
            else
                holdsOnlyDefaults = true;
        }
    }
    else
    {
        repaired = true;
        if (! restoreFromBackup ("the settings file is missing") && ! restoreFromDamagedCopy())
            holdsOnlyDefaults = true;
    }

    for (const auto& [key, value] : defaults)
        if (tree[key].toString().isEmpty())
            tree.setProperty (key, value, nullptr);

    for (const auto& child : expectedChildren())
        if (! tree.getChildWithName (child).isValid())
            tree.appendChild (juce::ValueTree (child), nullptr);

    initThemes();
    applyGlobalScale (tree["global_scale"]);

    // A good file is only read: what loading adds to it (defaults, built-in themes) is made
    // again by every load, and writing it would put back what another process changed since.
    // A new or repaired file is written at once, whole, and never without the lock another
    // process holds: then the repair runs from memory and the save a second later writes it.
    base = tree.createCopy();
    repairPending = false;
    if (repaired && writeTarget != juce::File())
    {
        const bool damagedInPlace = kvb::RegularFile::existsAtAll (file);
        if (lock != nullptr && lock->getState() == SettingsLock::State::timedOut)
        {
            report ("the settings file stayed locked by another process; the repair is used from memory and written once it is free: "
                    + writeTarget.getFullPathName());
            writeFailing = true; // said once
            repairPending = true;
            lockRetry.startTimer (1000);
        }
        else if (const auto xml = tree.createXml(); xml == nullptr || ! writeWhole (*xml, lock != nullptr && lock->isHeld(), damagedInPlace))
        {
            repairPending = true;
            if (damagedInPlace)
                report ("the damaged settings file stays in place until its repair can be written; the repair is used from memory");
        }
    }
    lock.reset();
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

bool SettingsFile::writeWhole (const juce::XmlElement& xml, bool locked, bool damaged)
{
    const auto bytes = toCrLfBytes (xml.toString());
    juce::String whyNot;
    const std::lock_guard<std::mutex> exiting (exitGuard().saving);
    if (ThreadShutdown::hasBegun())
        return false;

    // Without the lock the temporary file takes a name no other writer picks, and is deleted
    // with this object when it did not take the file's place.
    std::optional<juce::TemporaryFile> unlockedTemporary;
    juce::File temporary;
    if (locked)
    {
        removeStaleTemporaries (writeTarget);
        temporary = lockedTemporaryFor (writeTarget);
        temporary.deleteFile();
    }
    else
    {
        unlockedTemporary.emplace (writeTarget, juce::TemporaryFile::useHiddenFile);
        temporary = unlockedTemporary->getFile();
    }

    bool written = writeTemporary (temporary, bytes, temporaryStreamHook, &whyNot);

    // A damaged file gives way only to its repair on disk, and is kept as a damaged copy first:
    // a process ended anywhere in between leaves it in place (or, moved aside, as the newest
    // damaged copy) for the next load to repair again.
    juce::File copy;
    bool movedAside = false;
    if (written && damaged && (copy = keepDamagedCopy (movedAside)) == juce::File())
    {
        written = false;
        whyNot = "the damaged file could not be kept aside";
    }
    if (written && std::rename (temporary.getFullPathName().toRawUTF8(), writeTarget.getFullPathName().toRawUTF8()) != 0)
    {
        written = false;
        whyNot = "the written file could not take the old one's place";
        if (movedAside)
            std::rename (copy.getFullPathName().toRawUTF8(), writeTarget.getFullPathName().toRawUTF8());
        else if (copy != juce::File())
            copy.deleteFile();
    }
    if (! written)
        temporary.deleteFile();
    else if (copy != juce::File())
        report ("damaged settings file kept as " + copy.getFullPathName());

    if (! written)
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

bool SettingsFile::save()
{
    lockRetry.stopTimer();
    // Said once, when the load found it so.
    if (writeTarget == juce::File())
        return false;

    // Nothing changed here since the file was last read or written: it stays as it is, unless
    // it is gone (then there is nobody's choice to keep but this process's).
    if (! repairPending && base.isValid() && ! applyChanges (base, tree, base.createCopy()) && kvb::RegularFile::existsAtAll (file))
        return true;

    const SettingsLock lock (file, lockWaitMs);
    if (lock.getState() == SettingsLock::State::timedOut)
    {
        if (! writeFailing)
            report ("the settings file stayed locked by another process; the changes are kept and written once it is free: "
                    + writeTarget.getFullPathName());
        writeFailing = true;
        if (! closing)
            lockRetry.startTimer (1000);
        return false;
    }

    // This process's changes go onto the file as it is now (another process may have written
    // the repair this one still holds); a file gone or damaged since is replaced by this
    // process's settings whole, as a load would replace it.
    std::unique_ptr<juce::XmlElement> xml;
    bool damaged = false;
    if (base.isValid())
    {
        auto onDisk = readSettingsFile (file, expectedChildren());
        if (onDisk.isGood())
        {
            if (! applyChanges (base, tree, onDisk.tree))
            {
                base = tree.createCopy();
                repairPending = false;
                return true;
            }
            xml = onDisk.tree.createXml();
        }
        else if (kvb::RegularFile::existsAtAll (file))
        {
            if (! repairPending)
                report (onDisk.status != kvb::RegularFile::Status::ok ? "the settings file became " + juce::String (kvb::RegularFile::describe (onDisk.status))
                                                                      : juce::String ("the settings file was damaged since it was read"));
            damaged = true;
        }
    }
    if (xml == nullptr)
        xml = tree.createXml();
    if (xml == nullptr || ! writeWhole (*xml, lock.isHeld(), damaged))
    {
        repairPending = repairPending || damaged;
        return false;
    }
    base = tree.createCopy();
    repairPending = false;
    return true;
}

void SettingsFile::markChanged (const juce::ValueTree& changedTree, const juce::Identifier& property)
{
    if (! base.isValid())
        return;
    juce::StringArray path;
    auto t = changedTree;
    for (; t.isValid() && t != tree; t = t.getParent())
        path.insert (0, identityOf (t));
    if (t != tree)
        return;
    auto counterpart = base;
    for (const auto& identity : path)
        if (! (counterpart = findByIdentity (counterpart, identity)).isValid())
            return; // new here: saved whole anyway
    // A value no file holds: the property differs from the base whatever it is set to now, so
    // that the save writes it even when it went back to what the base had.
    counterpart.setProperty (property, juce::String::charToString (1), nullptr);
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
        // The tree is the file's now: only what changes after this is this process's.
        base = tree.createCopy();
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
    if (! reloading)
        markChanged (changedTree, property);
    const auto value = changedTree[property];
    const auto key = property.toString();
    listeners.call ([&] (Listener& l) { l.settingChanged (key, value); });
    changedSignal (key);
    noteChange();
}

} // namespace cmn
