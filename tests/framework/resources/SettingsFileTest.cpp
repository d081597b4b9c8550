#include "SettingsFixture.h"

#include "framework/resources/Themes.h"
#include "support/ForeignText.h"
#include "support/TempFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
struct RecordingListener : cmn::SettingsFile::Listener
{
    void settingChanged (const juce::String& key, const juce::var& value) override { changes.add (key + "=" + value.toString()); }
    void settingsReloaded() override { ++reloads; }
    juce::StringArray changes;
    int reloads = 0;
};

juce::StringArray childTags (const juce::XmlElement& xml)
{
    juce::StringArray tags;
    for (const auto* child : xml.getChildIterator())
        tags.add (child->getTagName());
    return tags;
}

/** Where the attributes of one line of XML text start (the blank before each name). */
juce::Array<int> attributeStarts (const juce::String& line)
{
    juce::Array<int> starts;
    bool inQuotes = false;
    for (int i = 0; i + 1 < line.length(); ++i)
    {
        if (line[i] == '"')
            inQuotes = ! inQuotes;
        else if (! inQuotes && line[i] == ' ' && line[i + 1] != ' ')
            starts.add (i);
    }
    return starts;
}

/** What tells a rewrite of a file from none: its inode (a rename puts a new one in place) and
    its modification time. */
struct FileStamp
{
    ino_t inode = 0;
    timespec modified {};

    static FileStamp of (const juce::File& f)
    {
        struct stat info {};
        if (::stat (f.getFullPathName().toRawUTF8(), &info) != 0)
            return {};
        return { info.st_ino, info.st_mtim };
    }
    bool operator== (const FileStamp& o) const
    {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

/** Another process's exclusive hold on the settings lock, for as long as the object lives. */
struct ForeignLock
{
    explicit ForeignLock (const juce::File& settings)
        : fd (::open ((settings.getFullPathName() + ".lock").toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_EQ (::flock (fd, LOCK_EX), 0);
    }
    ~ForeignLock() { ::close (fd); }
    int fd;
};

/** A user's settings with one value out of range (view_mode) among good choices of every kind. */
const juce::String usersFileWithOneBadValue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalSettings view_mode=\"7\" view_scale=\"1.5\" theme_name=\"Mine\">\n"
    "<RecentPaths presets=\"/home/u/presets\"/>\n<Colours><Theme theme_name=\"Mine\" cr01=\"ff123456\"/></Colours>\n"
    "<ActiveThemes first=\"Mine\" second=\"Dark\"/>\n</GlobalSettings>\n";

/** That file's choices, its bad value set back to the default. */
void expectUsersChoices (const juce::ValueTree& root, const char* where)
{
    SCOPED_TRACE (where);
    ASSERT_TRUE (root.isValid());
    EXPECT_EQ (root["view_mode"].toString(), "0");
    EXPECT_EQ (root["view_scale"].toString(), "1.5");
    EXPECT_EQ (root["theme_name"].toString(), "Mine");
    EXPECT_EQ (root.getChildWithName ("RecentPaths")["presets"].toString(), "/home/u/presets");
    EXPECT_EQ (root.getChildWithName ("Colours").getChildWithProperty ("theme_name", "Mine")["cr01"].toString(), "ff123456");
    EXPECT_EQ (root.getChildWithName ("ActiveThemes")["first"].toString(), "Mine");
}

juce::ValueTree treeOf (const std::unique_ptr<juce::XmlElement>& xml)
{
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

/** A tmpfs of a few kilobytes on `folder` while it lives, where the process may mount one. */
struct SmallTmpfs
{
    explicit SmallTmpfs (const juce::File& folder) : path (folder.getFullPathName())
    {
        folder.createDirectory();
        mounted = ::mount ("tmpfs", path.toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
        if (! mounted)
            why = std::strerror (errno);
    }
    ~SmallTmpfs()
    {
        if (mounted)
            ::umount2 (path.toRawUTF8(), MNT_DETACH);
    }

    /** Writes `filler` until not one byte more fits. */
    static void fill (const juce::File& filler)
    {
        const int fd = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE (fd, 0);
        const char block[4096] {};
        while (::write (fd, block, sizeof (block)) > 0)
        {
        }
        ::close (fd);
    }

    juce::String path;
    bool mounted = false;
    juce::String why;
};

using SettingsFileTest = SettingsFixture;
} // namespace

TEST_F (SettingsFileTest, LivesInTheMakersFolderOfTheConfigHome)
{
    EXPECT_EQ (folder.getParentDirectory(), juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {})));
    EXPECT_EQ (folder.getFileName(), "Korvane");
    EXPECT_EQ (location.getFileName(), "Korvane-Grindstone_plugin.config");

    const auto options = cmn::createSettingsFileOptions ("_x", "cfg");
    EXPECT_EQ (options.applicationName, "Korvane-Grindstone_x");
    EXPECT_EQ (options.filenameSuffix, ".cfg") << "a missing dot is added";
    EXPECT_EQ (cmn::getSettingsFilePath (options).getFileName(), "Korvane-Grindstone_x.cfg");
}

TEST_F (SettingsFileTest, FirstStartWritesTheDefaultsAndTheBuiltInThemes)
{
    auto settings = start();
    ASSERT_TRUE (location.existsAsFile()) << "the folder is made and the file written at once";
    EXPECT_FALSE (backup.exists()) << "no backup until a later start finds a good file";

    const auto xml = savedXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("GlobalSettings"));
    EXPECT_EQ (xml->getNumAttributes(), 5);
    EXPECT_EQ (xml->getStringAttribute ("view_mode"), "0");
    EXPECT_EQ (xml->getDoubleAttribute ("view_scale"), 1.0);
    EXPECT_EQ (xml->getStringAttribute ("theme_name"), "Default");
    EXPECT_EQ (xml->getStringAttribute ("default_font"), "Inter");
    EXPECT_EQ (xml->getStringAttribute ("show_all_audio_device_rates"), "1");
    EXPECT_EQ (childTags (*xml), juce::StringArray ({ "RecentPaths", "Colours", "ActiveThemes" }));

    const auto* active = xml->getChildByName ("ActiveThemes");
    EXPECT_EQ (active->getStringAttribute ("first"), "Default");
    EXPECT_EQ (active->getStringAttribute ("second"), "Dark");

    const auto* colours = xml->getChildByName ("Colours");
    ASSERT_EQ (colours->getNumChildElements(), 3);
    const juce::StringArray names { "Default", "Dark", "Light" };
    for (int i = 0; i < 3; ++i)
    {
        const auto* theme = colours->getChildElement (i);
        EXPECT_EQ (theme->getStringAttribute ("theme_name"), names[i]);
        EXPECT_EQ (theme->getNumAttributes(), 27) << "the name and the 26 colours, none of the extras yet";
    }
    EXPECT_EQ (colours->getChildElement (1)->getStringAttribute ("cr01"), "ff191919");
    EXPECT_EQ (colours->getChildElement (2)->getStringAttribute ("cr05"), "ff007aff");
    EXPECT_EQ (colours->getChildElement (0)->getStringAttribute ("cr29"), "ff4f4f4f");
}

// A later start backs up the good file it finds, but never the defaults this process wrote
// itself: they hold nothing of the user's.
TEST_F (SettingsFileTest, SecondStartAcceptsTheFileBacksItUpAndAddsTheThemeExtras)
{
    auto settings = start();
    release (settings);
    settings = start();
    EXPECT_FALSE (backup.exists()) << "this process's own defaults are no backup";
    settings->setValue ("theme_name", "Dark");
    release (settings);
    const auto changedFile = bytesOf (location);

    settings = start();
    EXPECT_EQ (bytesOf (backup), changedFile) << "the backup is the file as this start found it";
    EXPECT_FALSE (folder.getChildFile (".settings_damaged").exists());

    for (const auto& name : cmn::getBuiltInThemeNames())
    {
        const auto theme = settings->getThemeTree (name);
        for (const auto& extra : cmn::getThemeExtraAttributeNames())
        {
            EXPECT_TRUE (theme.hasProperty (extra)) << name << " " << extra;
            EXPECT_EQ (theme[juce::Identifier (extra)].toString(), "") << "built-ins carry the extras empty";
        }
    }
}

TEST_F (SettingsFileTest, AdvStateAmongTheChildrenIsKeptAndWrittenBack)
{
    writeSettings ("<GlobalSettings view_mode=\"1\"><RecentPaths/><AdvState level=\"7\"/><Colours/>"
                   "<ActiveThemes/><AdvState/></GlobalSettings>");
    auto settings = start();
    EXPECT_FALSE (folder.getChildFile (".settings_damaged").exists());
    EXPECT_EQ (settings->getIntValue ("view_mode"), 1);

    const auto xml = savedXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (childTags (*xml), juce::StringArray ({ "RecentPaths", "AdvState", "Colours", "ActiveThemes", "AdvState" }));
    EXPECT_EQ (xml->getChildByName ("AdvState")->getStringAttribute ("level"), "7");
}

// A damaged file is kept as a copy under the first free name; the valid backup takes its place,
// else the defaults. An invalid backup stays as it is.
TEST_F (SettingsFileTest, DamagedFilesAreMovedAsideAndReplacedByTheBackupOrTheDefaults)
{
    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "a missing child", "<GlobalSettings><RecentPaths/><Colours/></GlobalSettings>" },
        { "children reordered", "<GlobalSettings><Colours/><RecentPaths/><ActiveThemes/></GlobalSettings>" },
        { "an extra child",
          "<GlobalSettings><RecentPaths/><Colours/><ActiveThemes/><EnabledMidiInputPorts/></GlobalSettings>" },
        { "a child twice", "<GlobalSettings><RecentPaths/><RecentPaths/><Colours/><ActiveThemes/></GlobalSettings>" },
        { "unparsable text", "<GlobalSettings><RecentPaths/><Colours" },
        { "the wrong root", "<Settings><RecentPaths/><Colours/><ActiveThemes/></Settings>" },
        { "an empty file", "" },
    };
    const auto goodBackup = settingsText ("view_mode=\"1\"");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();

        writeSettings (c.text);
        writeFile (backup, goodBackup);
        auto settings = start();
        EXPECT_EQ (folder.getChildFile (".settings_damaged").loadFileAsString(), c.text);
        EXPECT_EQ (settings->getIntValue ("view_mode"), 1) << "the valid backup is restored";
        EXPECT_EQ (backup.loadFileAsString(), goodBackup) << "restoring leaves the backup alone";
        EXPECT_EQ (savedXml()->getIntAttribute ("view_mode"), 1) << "the repaired file is written";
        release (settings);

        writeSettings (c.text);
        writeFile (backup, c.text);
        settings = start();
        EXPECT_EQ (folder.getChildFile (".settings_damaged_1").loadFileAsString(), c.text);
        EXPECT_EQ (settings->getIntValue ("view_mode"), 0) << "an invalid backup gives the defaults";
        EXPECT_EQ (settings->getString ("theme_name"), "Default");
        EXPECT_EQ (backup.loadFileAsString(), c.text) << "an invalid backup stays";
        release (settings);

        backup.deleteFile();
        writeSettings (c.text);
        settings = start();
        EXPECT_TRUE (folder.getChildFile (".settings_damaged_2").existsAsFile());
        EXPECT_EQ (settings->getColoursTree().getNumChildren(), 3) << "no backup: the defaults";
        release (settings);
    }
}

// A file that parses but holds a value out of its range is damaged like one that does not parse:
// kept aside, the good backup restored, and never copied over that backup.
TEST_F (SettingsFileTest, OutOfRangeValuesMakeTheFileDamagedAndNeverReachTheBackup)
{
    const auto goodBackup = settingsText ("view_mode=\"1\" view_scale=\"1.25\"");
    for (const auto* attribute : { "global_scale=\"100\"", "global_scale=\"nan\"", "global_scale=\"0.01\"",
                                   "view_scale=\"1e9\"", "view_scale=\"0.5\"", "view_mode=\"7\"", "view_mode=\"x\"",
                                   "native_window=\"maybe\"", "show_all_audio_device_rates=\"2\"" })
    {
        SCOPED_TRACE (attribute);
        folder.deleteRecursively();
        writeSettings (settingsText (attribute));
        writeFile (backup, goodBackup);

        auto settings = start();
        EXPECT_EQ (backup.loadFileAsString(), goodBackup);
        EXPECT_EQ (folder.getChildFile (".settings_damaged").loadFileAsString(), settingsText (attribute));
        EXPECT_EQ (settings->getIntValue ("view_mode"), 1) << "the backup's values";
        EXPECT_FLOAT_EQ (settings->getFloatValue ("view_scale", 0.0f), 1.25f);
        EXPECT_FALSE (settings->getLoadReport().isEmpty());
        release (settings);
    }

    // Without a backup the file's own content stays, with the bad value put back to its default.
    folder.deleteRecursively();
    writeSettings (settingsText ("view_mode=\"7\" theme_name=\"Dark\" view_scale=\"1.5\""));
    auto settings = start();
    EXPECT_EQ (settings->getIntValue ("view_mode"), 0);
    EXPECT_EQ (settings->getString ("theme_name"), "Dark");
    EXPECT_FLOAT_EQ (settings->getFloatValue ("view_scale", 0.0f), 1.5f);
    EXPECT_FALSE (backup.exists()) << "no backup from a damaged file";
    release (settings);

    // The repaired file passes on the next start and only then becomes the backup.
    const auto repaired = bytesOf (location);
    settings = start();
    EXPECT_TRUE (settings->getLoadReport().isEmpty());
    EXPECT_EQ (bytesOf (backup), repaired);
}

TEST_F (SettingsFileTest, OnlyTheNewestFiveDamagedCopiesAreKept)
{
    for (int i = 0; i < 8; ++i)
    {
        writeSettings ("damaged " + juce::String (i));
        auto settings = start();
        release (settings);
    }
    juce::StringArray kept;
    for (const auto& e : juce::RangedDirectoryIterator (folder, false, ".settings_damaged*"))
        kept.add (e.getFile().loadFileAsString());
    kept.sort (false);
    EXPECT_EQ (kept, juce::StringArray ({ "damaged 3", "damaged 4", "damaged 5", "damaged 6", "damaged 7" }));
}

// A settings file the user made a link is read through it; it is written back into the target
// only when that is a regular file in the same folder, else the link and its target stay as
// they are and nothing is written.
TEST_F (SettingsFileTest, ALinkedSettingsFileIsWrittenOnlyIntoARegularFileBesideIt)
{
    const auto good = settingsText ("view_mode=\"1\"");
    const struct
    {
        const char* what;
        const char* target; // relative to the settings folder, or absolute
        bool plantTarget;
        bool written;
    } cases[] = {
        { "a file beside it", "mine.config", true, true },
        { "a file in another folder", "../elsewhere/mine.config", true, false },
        { "a device", "/dev/null", false, false },
        { "nothing", "gone.config", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        folder.getParentDirectory().getChildFile ("elsewhere").deleteRecursively();
        folder.createDirectory();
        const auto target = juce::File::isAbsolutePath (c.target) ? juce::File (c.target) : folder.getChildFile (c.target);
        if (c.plantTarget)
            writeFile (target, good);
        ASSERT_EQ (::symlink (c.target, location.getFullPathName().toRawUTF8()), 0);

        auto settings = start();
        if (c.plantTarget)
        {
            EXPECT_EQ (settings->getIntValue ("view_mode"), 1) << "read through the link";
        }
        settings->setValue ("view_mode", 0);
        settings->save();
        EXPECT_TRUE (location.isSymbolicLink()) << "the link stays a link";
        if (c.written)
        {
            EXPECT_EQ (juce::parseXML (target)->getIntAttribute ("view_mode", -1), 0) << "written into the target";
        }
        else if (c.plantTarget)
        {
            EXPECT_EQ (target.loadFileAsString(), good) << "the target elsewhere is left alone";
        }
        EXPECT_EQ (settings->getLoadReport().isEmpty(), c.written);
        release (settings);
    }
    folder.getParentDirectory().getChildFile ("elsewhere").deleteRecursively();
}

TEST_F (SettingsFileTest, TypedGettersReadAbsentAndTextualValues)
{
    writeSettings (settingsText ("view_mode=\"1\" view_scale=\"1.25\" theme_name=\"\" native_window=\"1\" "
                                 "word=\"abc\" flag=\"0\""));
    auto settings = start();

    EXPECT_EQ (settings->getIntValue ("view_mode"), 1);
    EXPECT_EQ (settings->getIntValue ("absent"), 0);
    EXPECT_EQ (settings->getIntValue ("word"), 0) << "text that is no number reads 0";
    EXPECT_FLOAT_EQ (settings->getFloatValue ("view_scale", 9.0f), 1.25f);
    EXPECT_FLOAT_EQ (settings->getFloatValue ("absent", 2.5f), 2.5f);
    EXPECT_DOUBLE_EQ (settings->getDoubleValue ("absent", -4.0), -4.0);
    EXPECT_TRUE (settings->getBool ("native_window"));
    EXPECT_TRUE (cmn::SettingsFile::isNativeWindow());
    EXPECT_FALSE (settings->getBool ("flag"));
    EXPECT_FALSE (settings->getBool ("absent"));
    EXPECT_EQ (settings->getString ("word"), "abc");
    EXPECT_EQ (settings->getString ("absent"), "");
    EXPECT_TRUE (settings->getValue ("absent").isVoid());
    EXPECT_EQ (settings->getString ("theme_name"), "Default") << "an empty default key gets its default";
}

TEST_F (SettingsFileTest, ChangesNotifyAndAreSavedOncePerMessageLoopTurn)
{
    auto settings = start();
    RecordingListener listener;
    settings->addListener (&listener);
    settings->addListener (&listener);
    settings->addListener (nullptr);

    // An equal value neither notifies nor saves.
    location.deleteFile();
    settings->setValue ("view_mode", 0);
    flushMessages();
    EXPECT_TRUE (listener.changes.isEmpty());
    EXPECT_FALSE (location.exists());

    // Two changes in one turn: one save. Deleting the file after it shows no second one.
    settings->setValue ("view_mode", 1);
    settings->getTree().setProperty ("view_scale", 1.5, nullptr);
    EXPECT_EQ (listener.changes, juce::StringArray ({ "view_mode=1", "view_scale=1.5" })) << "each listener once";
    EXPECT_FALSE (location.exists()) << "saving waits for the message loop";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return location.existsAsFile(); }));
    EXPECT_EQ (savedXml()->getIntAttribute ("view_mode"), 1);
    EXPECT_EQ (savedXml()->getDoubleAttribute ("view_scale"), 1.5);
    location.deleteFile();
    flushMessages();
    EXPECT_FALSE (location.exists());

    // Properties of elements below the root count too.
    settings->getColoursTree().getChild (0).setProperty ("cr05", "ff000001", nullptr);
    EXPECT_EQ (listener.changes[2], "cr05=ff000001");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return location.existsAsFile(); }));
    settings->removeListener (&listener);
}

TEST_F (SettingsFileTest, RecentPathsAndMissingDefaults)
{
    auto settings = start();
    flushMessages();
    const auto before = settings->getTree().toXmlString();
    location.deleteFile();

    settings->setRecentPath ({}, "/tmp");
    flushMessages();
    EXPECT_EQ (settings->getTree().toXmlString(), before);
    EXPECT_FALSE (location.exists()) << "nothing changed, nothing saved";

    settings->setRecentPath ("presets", "/home/u/presets");
    EXPECT_EQ (settings->getTree().getChildWithName ("RecentPaths")["presets"].toString(), "/home/u/presets");

    settings->setValue ("refresh_param_tree", "");
    settings->addMissingDefaults ({ { "refresh_param_tree", true }, { "new_key", 5 }, { "view_mode", 4 } });
    EXPECT_EQ (settings->getValue ("refresh_param_tree"), juce::var ("")) << "a present empty key stays";
    EXPECT_EQ (settings->getIntValue ("new_key"), 5);
    EXPECT_EQ (settings->getIntValue ("view_mode"), 0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return location.existsAsFile(); }));
    EXPECT_EQ (savedXml()->getIntAttribute ("new_key"), 5);
}

TEST_F (SettingsFileTest, ReleasedInstanceIsReadAgainFromDisk)
{
    auto first = start();
    EXPECT_EQ (first, cmn::SettingsFile::getInstance()) << "one instance while held";
    std::weak_ptr<cmn::SettingsFile> weak = first;
    release (first);
    EXPECT_TRUE (weak.expired()) << "the holder keeps no strong reference";

    auto xml = savedXml();
    xml->setAttribute ("view_mode", 1);
    ASSERT_TRUE (xml->writeTo (location));

    auto second = start();
    EXPECT_EQ (second->getIntValue ("view_mode"), 1);
}

TEST_F (SettingsFileTest, AChangeJustBeforeTheLastReleaseIsOnDisk)
{
    auto settings = start();
    settings->setValue ("theme_name", "Dark");
    settings.reset();
    EXPECT_EQ (savedXml()->getStringAttribute ("theme_name"), "Dark");
}

TEST_F (SettingsFileTest, ReloadFromDiskTellsTheListenersAndDoesNotSave)
{
    auto settings = start();
    RecordingListener listener;
    settings->addListener (&listener);

    auto edited = savedXml();
    edited->setAttribute ("view_mode", 1);
    edited->getChildByName ("RecentPaths")->setAttribute ("presets", "/p");
    ASSERT_TRUE (edited->writeTo (location, juce::XmlElement::TextFormat().singleLine()));
    const auto editedBytes = bytesOf (location);

    settings->reloadFromDisk();
    EXPECT_EQ (listener.reloads, 1);
    EXPECT_TRUE (listener.changes.contains ("view_mode=1"));
    EXPECT_TRUE (listener.changes.contains ("presets=/p"));
    EXPECT_EQ (settings->getIntValue ("view_mode"), 1);
    flushMessages();
    EXPECT_EQ (bytesOf (location), editedBytes) << "what came from the file is not written back";

    // A reload that changes nothing must not swallow the next real change's save.
    settings->reloadFromDisk();
    EXPECT_EQ (listener.reloads, 2);
    settings->setValue ("view_mode", 2);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return savedXml()->getIntAttribute ("view_mode") == 2; }));

    // After a change of its own the first reload request reads nothing: the file is ours.
    settings->setValue ("view_mode", 3);
    settings->reloadFromDisk();
    EXPECT_EQ (listener.reloads, 2);
    EXPECT_EQ (settings->getIntValue ("view_mode"), 3);
    settings->removeListener (&listener);
}

TEST_F (SettingsFileTest, FileFormat)
{
    auto settings = start();
    settings->setRecentPath ("a_rather_long_purpose_key", "/a/rather/long/folder/path/that/fills/a/line");
    settings->save();

    const auto text = location.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "a bare line feed at " << i;
        }
    }

    // An attribute goes to a new line once the attributes before it on its line passed 60
    // characters: on every line the last attribute starts at most 60 after the first.
    int continuationLines = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto starts = attributeStarts (line);
        if (starts.isEmpty())
            continue;
        EXPECT_LE (starts.getLast() - starts.getFirst(), 60) << line;
        if (! line.trimStart().startsWith ("<"))
            ++continuationLines;
    }
    EXPECT_GE (continuationLines, 3) << "long elements are wrapped";

    EXPECT_EQ (filesBeside(), juce::StringArray (location.getFileName(), lockName)) << "no temporary file is left beside the settings";
}

TEST_F (SettingsFileTest, AFailedWriteKeepsTheOldFile)
{
    // A stream that takes only the first few bytes; one reports the failure, one does not.
    struct TruncatingStream : juce::OutputStream
    {
        TruncatingStream (const juce::File& f, bool reportsFailure) : out (f), reports (reportsFailure) {}
        bool write (const void* data, size_t size) override
        {
            out.write (data, juce::jmin<size_t> (size, 10));
            return ! reports || size <= 10;
        }
        void flush() override { out.flush(); }
        juce::int64 getPosition() override { return out.getPosition(); }
        bool setPosition (juce::int64) override { return false; }
        juce::FileOutputStream out;
        bool reports;
    };

    auto settings = start();
    const auto good = bytesOf (location);
    juce::MemoryBlock newContent ("<GlobalSettings/>\r\n", 19);

    for (const bool reportsFailure : { true, false })
    {
        EXPECT_FALSE (cmn::replaceFileContent (location, newContent, [&] (const juce::File& f) {
            return std::make_unique<TruncatingStream> (f, reportsFailure);
        }));
        EXPECT_EQ (bytesOf (location), good);
    }
    EXPECT_FALSE (cmn::replaceFileContent (location, {}, {})) << "nothing to write replaces nothing";
    EXPECT_FALSE (cmn::replaceFileContent (location, newContent, [] (const juce::File&) { return nullptr; }));
    EXPECT_EQ (bytesOf (location), good);

    EXPECT_EQ (filesBeside(), juce::StringArray (location.getFileName(), lockName)) << "the temporary files are gone";

    EXPECT_TRUE (cmn::replaceFileContent (location, newContent));
    EXPECT_EQ (bytesOf (location), newContent);
}

// A repair that cannot be written (a full disk) leaves the user's file where it is: the session
// runs from the repair in memory, the next load repairs the same file again, and once there is
// room the repair is written and the damaged file kept as a copy. A damaged backup is not
// used, and stays as it is.
TEST_F (SettingsFileTest, ARepairThatCannotBeWrittenLeavesTheUsersFileInPlace)
{
    /** Takes nothing, as a full disk. */
    struct FullDiskStream : juce::OutputStream
    {
        bool write (const void*, size_t) override { return false; }
        void flush() override {}
        juce::int64 getPosition() override { return 0; }
        bool setPosition (juce::int64) override { return false; }
    };

    const struct HookGuard
    {
        ~HookGuard() { cmn::SettingsFile::temporaryStreamHook = nullptr; }
    } hookGuard;
    const auto damagedBackup = settingsText ("view_mode=\"9\" theme_name=\"Dark\"");
    const auto filler = folder.getChildFile ("filler");
    for (const bool onTmpfs : { false, true })
    {
        SCOPED_TRACE (onTmpfs ? "a full tmpfs" : "an injected write failure");
        folder.deleteRecursively();
        std::optional<SmallTmpfs> disk;
        if (onTmpfs)
        {
            disk.emplace (folder);
            if (! disk->mounted)
            {
                std::printf ("skipped the full tmpfs: it cannot be mounted here (%s)\n", disk->why.toRawUTF8());
                continue;
            }
        }
        writeSettings (usersFileWithOneBadValue);
        writeFile (backup, damagedBackup);
        if (onTmpfs)
            SmallTmpfs::fill (filler);
        else
            cmn::SettingsFile::temporaryStreamHook = [] (const juce::File&) { return std::make_unique<FullDiskStream>(); };

        juce::StringArray expectedFiles { location.getFileName(), lockName, backup.getFileName() };
        if (onTmpfs)
            expectedFiles.add (filler.getFileName());
        expectedFiles.sort (false);

        for (int load = 0; load < 2; ++load)
        {
            auto settings = start();
            expectUsersChoices (settings->getTree(), "in memory");
            EXPECT_TRUE (settings->getLoadReport().joinIntoString ("\n").contains ("stays in place"));
            settings->setRecentPath ("export", "/home/u/bounces");
            EXPECT_FALSE (settings->save());
            release (settings);
            EXPECT_EQ (location.loadFileAsString(), usersFileWithOneBadValue) << "the user's file stays, not the defaults";
            EXPECT_EQ (filesBeside().joinIntoString (" "), expectedFiles.joinIntoString (" ")) << "no damaged copy, no temporary file";
        }

        cmn::SettingsFile::temporaryStreamHook = nullptr;
        filler.deleteFile();
        auto settings = start();
        expectUsersChoices (settings->getTree(), "in memory");
        release (settings);
        expectUsersChoices (treeOf (savedXml()), "on disk");
        EXPECT_EQ (folder.getChildFile (".settings_damaged").loadFileAsString(), usersFileWithOneBadValue);
        EXPECT_EQ (backup.loadFileAsString(), damagedBackup);
    }
}

// Another process holding the lock past the wait keeps a load's repair off the disk: the load
// runs from the repair in memory, and writes it once the lock is free.
TEST_F (SettingsFileTest, ARepairWaitsForALockHeldElsewhere)
{
    writeSettings (usersFileWithOneBadValue);
    const auto copy = folder.getChildFile (".settings_damaged");
    std::shared_ptr<cmn::SettingsFile> settings;
    {
        const ForeignLock held (location);
        settings = start();
        expectUsersChoices (settings->getTree(), "in memory");
        // Long enough for the retry a second later to meet the lock too.
        pumpMessagesUntil ([] { return false; }, 1500);
        EXPECT_EQ (location.loadFileAsString(), usersFileWithOneBadValue) << "written without the lock";
        EXPECT_FALSE (copy.exists());
    }
    ASSERT_TRUE (pumpMessagesUntil ([&] { return copy.exists(); })) << "written once the lock is free";
    expectUsersChoices (treeOf (savedXml()), "on disk");
    EXPECT_EQ (copy.loadFileAsString(), usersFileWithOneBadValue);
}

// What a repair cut short leaves behind is repaired by the next load from the user's own values:
// the file with a temporary file beside it, the file with its damaged copy already made, or only
// the damaged copy (renamed aside on a file system without hard links, or by an earlier version
// whose repair then failed).
TEST_F (SettingsFileTest, ARepairCutShortIsMadeAgainFromTheUsersValues)
{
    const auto temporary = folder.getChildFile (".Korvane-Grindstone_plugin_temp.config");
    const auto copy = folder.getChildFile (".settings_damaged");
    const struct
    {
        const char* what;
        bool file, temporary, copy;
    } cases[] = {
        { "the temporary file half written", true, true, false },
        { "the damaged copy made", true, false, true },
        { "only the damaged copy left", false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        if (c.file)
            writeSettings (usersFileWithOneBadValue);
        if (c.temporary)
            writeFile (temporary, usersFileWithOneBadValue.substring (0, 40));
        if (c.copy)
            writeFile (copy, usersFileWithOneBadValue);

        auto settings = start();
        expectUsersChoices (settings->getTree(), "in memory");
        release (settings);
        expectUsersChoices (treeOf (savedXml()), "on disk");
        EXPECT_FALSE (temporary.exists());
        EXPECT_EQ (copy.loadFileAsString(), usersFileWithOneBadValue);
    }
}

// Only a present, finite, positive scale reaches the desktop, and only on the message thread.
TEST_F (SettingsFileTest, GlobalScaleIsAppliedOnlyWhenUsable)
{
    auto& desktop = juce::Desktop::getInstance();
    ASSERT_EQ (desktop.getGlobalScaleFactor(), 1.0f);

    for (const auto* attribute : { "", "global_scale=\"0\"", "global_scale=\"-1\"", "global_scale=\"nan\"",
                                   "global_scale=\"inf\"", "global_scale=\"abc\"", "global_scale=\"1e300\"",
                                   "global_scale=\"100\"", "global_scale=\"1e9\"", "global_scale=\"3e38\"",
                                   "global_scale=\"1e-30\"", "global_scale=\"0.01\"" })
    {
        SCOPED_TRACE (attribute);
        writeSettings (settingsText (attribute));
        auto settings = start();
        release (settings);
        EXPECT_EQ (desktop.getGlobalScaleFactor(), 1.0f);
    }

    writeSettings (settingsText ("global_scale=\"1.5\""));
    auto settings = start();
    EXPECT_EQ (desktop.getGlobalScaleFactor(), 1.5f) << "a load on the message thread sets it at once";
    release (settings);
    desktop.setGlobalScaleFactor (1.0f);

    // A load on another thread leaves the desktop alone there and posts the change.
    std::thread worker ([&] { settings = cmn::SettingsFile::getInstance(); });
    worker.join();
    EXPECT_EQ (desktop.getGlobalScaleFactor(), 1.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return desktop.getGlobalScaleFactor() == 1.5f; }));
    release (settings);
    desktop.setGlobalScaleFactor (1.0f);
}

TEST_F (SettingsFileTest, ManyThreadsAskingAtOnceShareOneInstance)
{
    constexpr int numThreads = 8;
    std::vector<std::shared_ptr<cmn::SettingsFile>> got (numThreads);
    std::atomic<int> ready { 0 };
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back ([&, i] {
                ++ready;
                while (ready < numThreads)
                    std::this_thread::yield();
                got[(size_t) i] = cmn::SettingsFile::getInstance();
            });
        for (auto& t : threads)
            t.join();
    }
    for (const auto& p : got)
        EXPECT_EQ (p, got[0]) << "one instance, so one load";
    EXPECT_EQ (got[0].use_count(), numThreads);
    EXPECT_EQ (got[0]->getString ("theme_name"), "Default");

    // The last one lets go on a worker thread.
    std::thread ([&] { got.clear(); }).join();
}

TEST_F (SettingsFileTest, ListenersMayRemoveThemselvesDuringANotification)
{
    auto settings = start();

    struct SelfRemoving : cmn::SettingsFile::Listener
    {
        explicit SelfRemoving (cmn::SettingsFile& s) : settings (s) {}
        void settingChanged (const juce::String&, const juce::var&) override
        {
            ++calls;
            settings.removeListener (this);
        }
        cmn::SettingsFile& settings;
        int calls = 0;
    };

    SelfRemoving first (*settings), second (*settings);
    RecordingListener last;
    settings->addListener (&first);
    settings->addListener (&second);
    settings->addListener (&last);

    settings->setValue ("view_mode", 1);
    settings->setValue ("view_mode", 2);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (last.changes, juce::StringArray ({ "view_mode=1", "view_mode=2" }));
    settings->removeListener (&last);
}

TEST_F (SettingsFileTest, SubscribersHearEveryKeyUntilTheyGo)
{
    auto settings = start();
    juce::StringArray heard;
    {
        kvb::Trackable subscriber;
        settings->subscribe ("view_mode", subscriber, [&] (const juce::String& key) { heard.add (key); });
        settings->setValue ("view_mode", 1);
        settings->setValue ("theme_name", "Dark");
    }
    settings->setValue ("view_mode", 2);
    EXPECT_EQ (heard, juce::StringArray ({ "view_mode", "theme_name" }));
}

// A load only reads a good file: the defaults, built-in themes and extras it adds live in memory
// (every load adds them again). A damaged one is repaired once, and nothing writes after that.
TEST_F (SettingsFileTest, ALoadWritesNothingUnlessItRepairs)
{
    const auto good = settingsText ("view_mode=\"1\"", "<Theme theme_name=\"Mine\" cr01=\"ff123456\"/>");
    writeSettings (good);
    const auto before = FileStamp::of (location);
    auto settings = start();
    EXPECT_EQ (settings->getColoursTree().getNumChildren(), 4) << "the built-in themes are added in memory";
    pumpMessagesUntil ([] { return false; }, 200);
    release (settings);
    EXPECT_EQ (location.loadFileAsString(), good);
    EXPECT_TRUE (FileStamp::of (location) == before) << "the good file was written";
    EXPECT_EQ (backup.loadFileAsString(), good) << "its backup is made";

    const auto backupBefore = FileStamp::of (backup);
    settings = start();
    release (settings);
    EXPECT_TRUE (FileStamp::of (location) == before);
    EXPECT_TRUE (FileStamp::of (backup) == backupBefore) << "a backup that holds the file already is not written again";

    writeSettings ("<GlobalSettings><Colours");
    settings = start();
    const auto repaired = FileStamp::of (location);
    EXPECT_FALSE (repaired == before) << "the repair is written at once";
    EXPECT_EQ (savedXml()->getIntAttribute ("view_mode"), 1) << "from the backup";
    pumpMessagesUntil ([] { return false; }, 200);
    settings->save();
    release (settings);
    EXPECT_TRUE (FileStamp::of (location) == repaired) << "nothing but the repair is written";
}

// A save puts this process's changes onto the file as another process left it: root keys,
// recent folders, single colours of a theme, and themes added or removed, each on its own.
TEST_F (SettingsFileTest, ASaveWritesThisProcesssChangesOntoWhatIsOnDisk)
{
    writeSettings (settingsText ("view_mode=\"0\"", "<Theme theme_name=\"Mine\" cr01=\"ff111111\"/>"));
    auto settings = start();

    // Another process, since this one loaded.
    {
        auto other = savedXml();
        other->setAttribute ("view_mode", "1");
        other->getChildByName ("RecentPaths")->setAttribute ("theirs", "/theirs");
        auto* colours = other->getChildByName ("Colours");
        auto* dark = new juce::XmlElement ("Theme");
        dark->setAttribute ("theme_name", "Dark");
        dark->setAttribute ("cr01", "ff010101");
        colours->addChildElement (dark);
        auto* theirs = new juce::XmlElement ("Theme");
        theirs->setAttribute ("theme_name", "Theirs");
        colours->addChildElement (theirs);
        ASSERT_TRUE (other->writeTo (location));
    }

    // This one: other keys and colours, a theme added and one removed, and a key set and set
    // back in one message-loop turn (the last choice made here counts).
    settings->setValue ("view_scale", 1.5);
    settings->setRecentPath ("mine", "/mine");
    settings->getThemeTree ("Dark").setProperty ("cr02", "ff020202", nullptr);
    juce::ValueTree ours ("Theme");
    ours.setProperty ("theme_name", "Ours", nullptr);
    settings->getColoursTree().appendChild (ours, nullptr);
    settings->getColoursTree().removeChild (settings->getThemeTree ("Mine"), nullptr);
    settings->setValue ("default_font", "Other");
    settings->setValue ("default_font", "Inter");
    ASSERT_TRUE (settings->save());

    auto xml = savedXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("view_mode"), "1") << "theirs";
    EXPECT_EQ (xml->getStringAttribute ("view_scale"), "1.5") << "ours";
    EXPECT_EQ (xml->getStringAttribute ("default_font"), "Inter") << "set back here, still this process's choice";
    EXPECT_EQ (xml->getChildByName ("RecentPaths")->getStringAttribute ("theirs"), "/theirs");
    EXPECT_EQ (xml->getChildByName ("RecentPaths")->getStringAttribute ("mine"), "/mine");
    const auto* colours = xml->getChildByName ("Colours");
    const auto* dark = colours->getChildByAttribute ("theme_name", "Dark");
    ASSERT_NE (dark, nullptr);
    EXPECT_EQ (dark->getStringAttribute ("cr01"), "ff010101") << "their colour";
    EXPECT_EQ (dark->getStringAttribute ("cr02"), "ff020202") << "ours, in the same theme";
    EXPECT_NE (colours->getChildByAttribute ("theme_name", "Theirs"), nullptr);
    EXPECT_NE (colours->getChildByAttribute ("theme_name", "Ours"), nullptr);
    EXPECT_EQ (colours->getChildByAttribute ("theme_name", "Mine"), nullptr) << "removed here";

    // What this process saved is not its change any more: the other process's next choice of
    // the same key stays when this one saves something else.
    xml->setAttribute ("view_scale", "1.25");
    ASSERT_TRUE (xml->writeTo (location));
    const auto stamp = FileStamp::of (location);
    EXPECT_TRUE (settings->save());
    EXPECT_TRUE (FileStamp::of (location) == stamp) << "nothing new here: nothing written";
    settings->setRecentPath ("mine", "/mine/again");
    ASSERT_TRUE (settings->save());
    EXPECT_EQ (savedXml()->getStringAttribute ("view_scale"), "1.25");
    EXPECT_EQ (savedXml()->getChildByName ("RecentPaths")->getStringAttribute ("mine"), "/mine/again");

    // A file damaged since the load is kept aside like a load would, and this process's
    // settings take its place.
    writeSettings ("<GlobalSettings");
    settings->setValue ("view_mode", 0);
    ASSERT_TRUE (settings->save());
    EXPECT_EQ (folder.getChildFile (".settings_damaged").loadFileAsString(), "<GlobalSettings");
    EXPECT_EQ (savedXml()->getStringAttribute ("view_mode"), "0");
    EXPECT_EQ (savedXml()->getChildByName ("RecentPaths")->getStringAttribute ("mine"), "/mine/again");
}

// Another process holding the lock makes a save wait a bounded time, keep its changes and try
// again by itself once the lock is free.
TEST_F (SettingsFileTest, ALockHeldElsewhereDelaysTheSaveBoundedly)
{
    auto settings = start();
    const auto before = bytesOf (location);
    {
        const ForeignLock held (location);
        settings->setValue ("view_mode", 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE (settings->save());
        const auto waited = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        EXPECT_GE (waited, cmn::SettingsFile::lockWaitMs / 1000.0 * 0.9);
        EXPECT_LT (waited, 10.0) << "the message thread is not held for long";
        EXPECT_FALSE (settings->save());
        EXPECT_EQ (bytesOf (location), before);
        const auto& lines = settings->getLoadReport();
        EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (const juce::String& l) { return l.contains ("locked"); }), 1)
            << "said once";
    }
    ASSERT_TRUE (pumpMessagesUntil ([&] { return savedXml()->getIntAttribute ("view_mode") == 1; }))
        << "written once the lock is free";
}

// Saves leave no temporary file: theirs has a fixed name under the lock, and ones an older
// save cut short long ago are deleted (a young one may be another save under way).
TEST_F (SettingsFileTest, SavesClearTemporaryFilesLeftLongAgo)
{
    auto settings = start();
    const auto stale = folder.getChildFile (".Korvane-Grindstone_plugin_temp1a2b3c4d.config");
    const auto fixed = folder.getChildFile (".Korvane-Grindstone_plugin_temp.config");
    const auto young = folder.getChildFile (".Korvane-Grindstone_plugin_temp99999999.config");
    for (const auto& f : { stale, fixed, young })
        writeFile (f, "left over");
    for (const auto& f : { stale, fixed })
        ASSERT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5.0)));

    settings->setValue ("view_mode", 1);
    ASSERT_TRUE (settings->save());
    EXPECT_EQ (filesBeside(), juce::StringArray (young.getFileName(), location.getFileName(), lockName));
    EXPECT_EQ (savedXml()->getIntAttribute ("view_mode"), 1);
}

// A configuration folder named in Latin-1 (or another encoding), as XDG_CONFIG_HOME hands it
// over: the file is written in that folder, the same bytes, read back from it by the next start,
// and backed up beside it.
TEST_F (SettingsFileTest, AConfigHomeNamedInAnotherEncodingHoldsTheFile)
{
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    TempFolder scratch;
    for (const auto& row : foreignText::rows())
    {
        SCOPED_TRACE (row.name);
        const auto configHome = scratch.folder.getFullPathName().toStdString() + "/cfg " + row.bytes;
        setenv ("XDG_CONFIG_HOME", configHome.c_str(), 1);
        const auto file = configHome + "/Korvane/Korvane-Grindstone_plugin.config";
        EXPECT_EQ (cmn::SettingsFile::getSettingsFileLocation().getFullPathName().toStdString(), file);

        auto settings = start();
        settings->setValue ("theme_name", "Dark");
        release (settings);
        struct stat info {};
        EXPECT_EQ (::stat (file.c_str(), &info), 0) << "written under the folder's own bytes";

        settings = start();
        EXPECT_EQ (settings->getString ("theme_name"), "Dark");
        EXPECT_TRUE (settings->getLoadReport().isEmpty()) << settings->getLoadReport().joinIntoString ("; ");
        release (settings);
        EXPECT_EQ (::stat ((file + "_bak").c_str(), &info), 0) << "the file as the second start found it, backed up";
        // Nothing under another spelling of the folder's name.
        EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_TRUE (juce::File (juce::String::fromUTF8 (configHome.c_str())).deleteRecursively());
    }
    setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
}
