/*
 * Tests for reading, writing, copying and comparing preset records. Small helpers build the
 * inputs: presetXml and chainState build Preset elements, and the blobOf overloads wrap XML or raw
 * text in the preset container that fromMemory and fromFile read. File tests run inside a
 * TempFolder. ScopedFileSizeLimit makes writes fail partway through, and LogCapture collects what
 * the reader logs. Table-driven tests print the failing row's label or attribute text with each
 * expectation.
 */
#include <gtest/gtest.h>
#include "plugin_base/presets/Preset.h"
#include "plugin_base/presets/PresetBlob.h"
#include "support/TempFolder.h"

#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

using kvb::Preset;

namespace
{
// Builds a minimal state whose one effect's level tells states apart; the round-trip test stores
// level 7 and checks that 7 comes back.
juce::XmlElement chainState (int level)
{
    juce::XmlElement e ("effect_chain");
    e.setAttribute ("state_version", "1.0.0");
    e.createNewChildElement ("effect")->setAttribute ("level", level);
    return e;
}

// The attribute text is pasted into "<Preset .../>" and parsed, so it must be well-formed XML
// attribute syntax; withState appends a chain state at level 3.
std::unique_ptr<juce::XmlElement> presetXml (const char* attributes, bool withState = true)
{
    auto e = juce::parseXML (juce::String ("<Preset ") + attributes + "/>");
    if (withState)
        e->addChildElement (new juce::XmlElement (chainState (3)));
    return e;
}

/** Makes every write past the given size fail (EFBIG) for the scope. */
struct ScopedFileSizeLimit
{
    // Only the soft limit is lowered, so the saved limit can be restored; SIGXFSZ is ignored
    // because its default action ends the process, and with it ignored an oversized write fails
    // with EFBIG.
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit l = saved;
        l.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &l);
    }
    ~ScopedFileSizeLimit()
    {
        // Restores the limit and the previous handler so that later writes in the same process are
        // unaffected.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};

// Produces the container bytes through the library's own writer, so the readers see exactly what
// that writer emits.
juce::MemoryBlock blobOf (const juce::XmlElement& e)
{
    juce::MemoryBlock b;
    kvb::writePresetBlob (e, b);
    return b;
}
} // namespace

// Each row gives attribute text, whether a state child is added, whether the plug-in name is
// checked, and the expected validity. Name, vendor and version must be present and non-empty. A
// state child is required. The plug-in name must match only when checked, and may then be absent.
// Version "abc" still reads as valid.
TEST (Preset, ReadingValidatesTheElement)
{
    struct Case { const char* attributes; bool withState; bool checkPlugin; bool valid; };
    const Case cases[] = {
        { R"(name="N" plugin="Korvane-Grindstone" vendor="V" category="C" version="1.0.0")", true, true, true },
        { R"(name="" plugin="Korvane-Grindstone" vendor="V" version="1.0.0")", true, true, false },
        { R"(plugin="Korvane-Grindstone" vendor="V" version="1.0.0")", true, true, false },
        { R"(name="N" plugin="Other" vendor="V" version="1.0.0")", true, true, false },
        { R"(name="N" plugin="Other" vendor="V" version="1.0.0")", true, false, true },
        { R"(name="N" vendor="V" version="1.0.0")", true, false, true },
        { R"(name="N" plugin="Korvane-Grindstone" vendor="" version="1.0.0")", true, true, false },
        { R"(name="N" plugin="Korvane-Grindstone" vendor="V" version="")", true, true, false },
        { R"(name="N" plugin="Korvane-Grindstone" vendor="V")", true, true, false },
        { R"(name="N" plugin="Korvane-Grindstone" vendor="V" version="abc")", true, true, true },
        { R"(name="N" plugin="Korvane-Grindstone" vendor="V" version="1.0.0")", false, true, false },
    };
    for (const auto& c : cases)
    {
        Preset p;
        p.fromXml (presetXml (c.attributes, c.withState).get(), c.checkPlugin);
        EXPECT_EQ (p.isValid(), c.valid) << c.attributes;
    }

    // The tag must be Preset even when the other fields would pass.
    Preset wrongTag;
    juce::XmlElement other ("NotAPreset");
    other.setAttribute ("name", "N");
    wrongTag.fromXml (&other, false);
    EXPECT_FALSE (wrongTag.isValid());

    // A null element leaves the record invalid.
    Preset none;
    none.fromXml (nullptr, false);
    EXPECT_FALSE (none.isValid());
}

// Reading keeps uid and category as stored, and reads version "2" as 2.0.0. With the check on, the
// state's plugin attribute is overwritten with the plug-in's own name. The extra_info child goes
// to extraInfo.
TEST (Preset, ReadingFillsFieldsAsStored)
{
    auto xml = presetXml (R"(uid="{X}" name="N" plugin="Korvane-Grindstone" vendor="V" category="C" version="2")", false);
    auto* state = xml->createNewChildElement ("effect_chain");
    state->setAttribute ("plugin", "Someone-Else");
    xml->createNewChildElement ("extra_info")->setAttribute ("k", "v");

    Preset p;
    p.fromXml (xml.get(), true);
    ASSERT_TRUE (p.isValid());
    EXPECT_EQ (p.uid, "{X}");
    EXPECT_EQ (p.category, "C");
    EXPECT_EQ (p.version, kvb::Version ({ 2, 0, 0 }));
    EXPECT_EQ (p.state->getStringAttribute ("plugin"), "Korvane-Grindstone");
    EXPECT_EQ (p.extraInfo.getStringAttribute ("k"), "v");

    // A lone extra_info child serves as the state too.
    auto onlyInfo = presetXml (R"(name="N" plugin="Korvane-Grindstone" vendor="V" version="1.0.0")", false);
    // With no other child, extra_info becomes the state.
    onlyInfo->createNewChildElement ("extra_info");
    Preset q;
    q.fromXml (onlyInfo.get(), true);
    ASSERT_TRUE (q.isValid());
    EXPECT_TRUE (q.state->hasTagName ("extra_info"));

    // Written back, the state carries the product name.
    auto out = p.toXml();
    EXPECT_EQ (out->getChildElement (0)->getStringAttribute ("plugin"), "Korvane-Grindstone");
    EXPECT_TRUE (out->getChildElement (1)->hasTagName ("extra_info"));
}

TEST (Preset, GuidIsTheSaltedDigestOfTheIdentityFields)
{
    Preset p;
    p.name = "A";
    p.vendor = "B";
    // The expected text is fixed, so any change to the fields or salt fed to makeGuid shows up
    // here.
    EXPECT_EQ (p.makeGuid(), "{773B4A4A-7997-A211-62F4-9C8802B0C603}");

    auto xml = presetXml (R"(name="N" plugin="Korvane-Grindstone" vendor="V" version="1.0.0")");
    Preset a, b;
    a.fromXml (xml.get(), true);
    b.fromXml (xml.get(), true);
    // A record read without a uid gets a derived one, and the same input gives the same uid; 38 is
    // 32 hex digits plus 4 dashes plus 2 braces.
    EXPECT_EQ (a.uid, b.uid);
    EXPECT_EQ (a.uid.length(), 38);

    Preset c;
    c.file = juce::File ("/tmp/elsewhere.grindstone_preset");
    // c has its file set before reading and gets a different uid, so the file takes part in the
    // derivation.
    c.fromXml (xml.get(), true);
    EXPECT_NE (c.uid, a.uid);
}

TEST (Preset, CopyCloneMoveAndEquality)
{
    const auto state = chainState (1);
    Preset source ("Lead", "User", &state, "Leads");
    source.version = { 1, 0, 3 };
    source.extraInfo.setAttribute ("k", "v");

    // The copy keeps uid and version but not extraInfo, which is why it no longer equals the
    // source.
    const Preset copy (source);
    EXPECT_EQ (copy.uid, source.uid);
    EXPECT_EQ (copy.version, source.version);
    EXPECT_EQ (copy.extraInfo.getNumAttributes(), 0);
    EXPECT_FALSE (copy.equals (source)); // extra info differs

    // clone keeps uid and an equivalent state but resets the version to 1.0.0.
    const auto clone = source.clone();
    EXPECT_EQ (clone->uid, source.uid);
    EXPECT_EQ (clone->version, kvb::Version ({ 1, 0, 0 }));
    EXPECT_TRUE (clone->state->isEquivalentTo (source.state.get(), false));

    // Attribute order, uid and file do not matter.
    juce::XmlElement reordered ("effect_chain");
    reordered.createNewChildElement ("effect")->setAttribute ("level", 1);
    reordered.setAttribute ("state_version", "1.0.0");
    // equals ignores attribute order, uid and file, yet two empty records are never equal.
    Preset other ("Lead", "User", &reordered, "Leads", juce::File ("/x.grindstone_preset"));
    other.version = source.version;
    other.extraInfo = source.extraInfo;
    EXPECT_TRUE (other.equals (source));
    EXPECT_FALSE (Preset().equals (Preset()));

    // Moving empties the source (invalid, empty name) and carries extraInfo along.
    Preset moved (std::move (other));
    EXPECT_TRUE (moved.isValid());
    EXPECT_FALSE (other.isValid());
    EXPECT_TRUE (other.name.isEmpty());
    EXPECT_EQ (moved.extraInfo.getStringAttribute ("k"), "v");
}

// The same blob with a foreign plug-in name loads from memory but not from a file. The file read
// still records where it read from. Null memory, a missing path and a folder all give invalid
// records.
TEST (Preset, MemoryReaderSkipsPluginCheckFileReaderDoesNot)
{
    auto xml = presetXml (R"(name="N" plugin="Other" vendor="V" version="1.0.0")");
    const auto blob = blobOf (*xml);
    EXPECT_TRUE (Preset::fromMemory (blob.getData(), blob.getSize()).isValid());

    TempFolder tmp;
    const auto f = tmp / "other.grindstone_preset";
    f.replaceWithData (blob.getData(), blob.getSize());
    const auto fromFile = Preset::fromFile (f);
    EXPECT_FALSE (fromFile.isValid());
    EXPECT_EQ (fromFile.file, f);

    EXPECT_FALSE (Preset::fromMemory (nullptr, 0).isValid());
    EXPECT_FALSE (Preset::fromFile (tmp / "missing").isValid());
    EXPECT_FALSE (Preset::fromFile (tmp.folder).isValid());
}

TEST (Preset, FileRoundTripWithUnicodeName)
{
    TempFolder tmp;
    const auto state = chainState (7);
    // The name is built from UTF-8 bytes so that it reaches the file name and the stored text as
    // multi-byte characters.
    Preset p (juce::CharPointer_UTF8 ("Crème brûlée \xe2\x80\x94 \xe6\xb8\xa9"), "User", &state, "Leads");
    const auto target = tmp / (p.name + ".grindstone_preset");

    // Saving records the target in p.file.
    ASSERT_TRUE (p.saveToFile (target));
    EXPECT_EQ (p.file, target);

    juce::MemoryBlock raw;
    target.loadFileAsData (raw);
    // The file starts with the 4-byte container magic. Its text carries no preset_file attribute,
    // so the path is never stored inside the preset.
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (raw.getData()), 4), "KVPB");
    EXPECT_FALSE (kvb::readPresetBlobText (raw).contains ("preset_file"));

    const auto back = Preset::fromFile (target);
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.name, p.name);
    EXPECT_EQ (back.uid, p.uid);
    EXPECT_EQ (back.file, target);
    EXPECT_EQ (back.state->getChildElement (0)->getIntAttribute ("level"), 7);

    // Saved elsewhere, the record follows its new file.
    Preset moved (back);
    const auto second = tmp / "sub/again.grindstone_preset";
    // Saving into the missing "sub" folder succeeds, and reading back reports the new path.
    ASSERT_TRUE (moved.saveToFile (second));
    EXPECT_EQ (Preset::fromFile (second).file, second);
}

// A preset_file attribute in read data is ignored: fromFile reports the file it read, and
// fromMemory and createFromXml report an empty File.
TEST (Preset, FileAttributeFromOutsideDataIsIgnored)
{
    TempFolder tmp;
    const auto victim = tmp / "victim.txt";
    victim.replaceWithText ("keep me");

    auto xml = presetXml (R"(name="N" plugin="Korvane-Grindstone" vendor="V" version="1.0.0")");
    xml->setAttribute ("preset_file", victim.getFullPathName());

    const auto f = tmp / "in.grindstone_preset";
    const auto blob = blobOf (*xml);
    f.replaceWithData (blob.getData(), blob.getSize());

    EXPECT_EQ (Preset::fromFile (f).file, f);
    EXPECT_EQ (Preset::fromMemory (blob.getData(), blob.getSize()).file, juce::File());
    EXPECT_EQ (Preset::createFromXml (xml.get())->file, juce::File());

    // Only the plug-in's own state may name the file.
    Preset trusted;
    // With FileAttribute::trust an absolute path is adopted, while a relative one leaves file
    // empty.
    trusted.fromXml (xml.get(), true, Preset::FileAttribute::trust);
    EXPECT_EQ (trusted.file, victim);
    xml->setAttribute ("preset_file", "relative/path");
    Preset relative;
    relative.fromXml (xml.get(), true, Preset::FileAttribute::trust);
    EXPECT_EQ (relative.file, juce::File());
}

TEST (Preset, FailedSaveKeepsTheOldFile)
{
    TempFolder tmp;
    const auto state = chainState (1);
    Preset p ("P", "User", &state);

    const auto target = tmp / "p.grindstone_preset";
    // The first save succeeds and its bytes are kept for comparison.
    ASSERT_TRUE (p.saveToFile (target));
    juce::MemoryBlock before;
    target.loadFileAsData (before);

    // A write that fails half-way (here: the file-size limit) must leave the old preset.
    auto changed = chainState (2);
    p.state = std::make_unique<juce::XmlElement> (changed);
    {
        // Sixteen bytes is smaller than any preset blob, so this write fails partway through. The
        // scope lifts the limit before the file is read back.
        ScopedFileSizeLimit limit (16);
        EXPECT_FALSE (p.saveToFile (target));
    }
    juce::MemoryBlock after;
    target.loadFileAsData (after);
    // The target still holds the first save's bytes, so a failed write leaves the old file in
    // place.
    EXPECT_EQ (before, after);

    // A folder standing at the target is neither replaced nor emptied.
    const auto folderTarget = tmp / "folder.grindstone_preset";
    folderTarget.getChildFile ("inside.txt").create();
    // A folder at the target makes the save fail without touching the folder's contents.
    EXPECT_FALSE (p.saveToFile (folderTarget));
    EXPECT_TRUE (folderTarget.getChildFile ("inside.txt").existsAsFile());

    // An invalid record writes nothing.
    EXPECT_FALSE (Preset().saveToFile (tmp / "none.grindstone_preset"));
    // An invalid record refuses to save and creates no file.
    EXPECT_FALSE ((tmp / "none.grindstone_preset").exists());

    // No temporary files are left behind.
    EXPECT_EQ (tmp.folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
}

TEST (Preset, OversizedFilesAreNotRead)
{
    TempFolder tmp;
    const auto big = tmp / "big.grindstone_preset";
    auto xml = presetXml (R"(name="N" plugin="Korvane-Grindstone" vendor="V" version="1.0.0")");
    juce::String text = xml->toString();
    // Valid XML, padded past the limit with a comment.
    text = text.replace ("<Preset", "<!--" + juce::String::repeatedString ("x", (int) Preset::maxFileSize) + "--><Preset");
    big.replaceWithText (text);
    EXPECT_FALSE (Preset::fromFile (big).isValid());
}

// What a preset reader may be pointed at: only regular files are read, and never more than
// the cap, whatever the file's reported size says.
TEST (Preset, OnlyRegularFilesUpToTheCapAreRead)
{
    TempFolder tmp;
    constexpr size_t cap = 1000;
    // Creates a symbolic link named name in the temp folder, replacing any existing one, and
    // expects creation to succeed.
    const auto link = [&] (const char* name, const juce::File& target) {
        const auto f = tmp / name;
        EXPECT_TRUE (target.createSymbolicLink (f, true));
        return f;
    };
    // With cap 1000, the file of 1000 characters must be read whole and the file of 1001
    // characters refused.
    const auto exact = tmp / "exact";
    exact.replaceWithText (juce::String::repeatedString ("x", (int) cap));
    const auto over = tmp / "over";
    over.replaceWithText (juce::String::repeatedString ("x", (int) cap + 1));
    const auto fifo = tmp / "fifo";
    // The named pipe never gets a writer, so reading it must be refused rather than wait.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const struct
    {
        const char* what;
        juce::File file;
        bool readable;
    } cases[] = {
        { "exactly the cap", exact, true },
        { "a link to a regular file", link ("to_exact", exact), true },
        { "one byte over", over, false },
        { "a link to an endless device", link ("zero", juce::File ("/dev/zero")), false },
        { "a pipe without a writer", fifo, false },
        { "a folder", tmp.folder, false },
        { "nothing", tmp / "missing", false },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock out;
        EXPECT_EQ (Preset::readRegularFile (c.file, cap, out), c.readable) << c.what;
        // A refusal leaves out empty; success fills it with exactly cap bytes here.
        EXPECT_EQ (out.getSize(), c.readable ? cap : 0) << c.what;
    }
}

namespace
{
/** Keeps what is logged while it lives. */
struct LogCapture : juce::Logger
{
    // Installs itself as the current logger and puts back the previous one on destruction, so each
    // capture must be destroyed before the logger it replaced is needed again.
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::Logger* previous;
    juce::StringArray lines;
};

/** A preset whose XML text is exactly `bytes` long: the state holds one padded attribute. */
juce::String presetTextOfSize (size_t bytes)
{
    // Head and tail are ASCII, so their byte count is their length. For bytes = fixed + 5 the pad
    // is "xxxxx". bytes must be at least fixed.
    const juce::String head = "<Preset uid=\"{A}\" name=\"Big\" plugin=\"Korvane-Grindstone\" vendor=\"User\" version=\"1.0.0\">"
                              "<effect_chain pad=\"";
    const juce::String tail = "\"/></Preset>";
    const auto fixed = (size_t) (head.getNumBytesAsUTF8() + tail.getNumBytesAsUTF8());
    return head + juce::String::repeatedString ("x", (int) (bytes - fixed)) + tail;
}

/** The container around `text`, announcing `announced` bytes (its own length unless given). */
juce::MemoryBlock blobOf (const juce::String& text, std::optional<juce::uint32> announced = {})
{
    // Writes magic, a 16-bit 1, and a 32-bit announced text length, then gzip data at level 9 with
    // 15 window bits.
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.write (kvb::presetBlob::magic, sizeof (kvb::presetBlob::magic));
    out.writeShort (1);
    // By default the header announces the text's own UTF-8 length. Passing a value lets the header
    // understate what the stream holds.
    out.writeInt ((int) announced.value_or ((juce::uint32) text.getNumBytesAsUTF8()));
    {
        // The inner scope finishes the gzip stream before the outer stream is flushed.
        juce::GZIPCompressorOutputStream zip (out, 9, 15);
        zip << text;
    }
    out.flush();
    return blob;
}
} // namespace

// A preset's text is capped: one over the cap is refused before it is inflated, with a line in
// the log naming the file; a file of a few KB that inflates to 15 MB is that case. A stream that
// holds more than it announces yields only what it announced.
TEST (Preset, TextsOverTheCapAreRefusedWithALogLine)
{
    TempFolder tmp;
    const auto cap = Preset::maxTextSize;
    const auto under = presetTextOfSize (cap), over = presetTextOfSize (cap + 1);
    // 15 << 20 is 15 MiB of mostly repeated x's, which compresses far below the 20 KB checked
    // later.
    const auto bomb = presetTextOfSize (15u << 20);

    const struct
    {
        const char* what;
        juce::MemoryBlock data;
        bool loads, logged;
    } cases[] = {
        { "plain text at the cap", juce::MemoryBlock (under.toRawUTF8(), under.getNumBytesAsUTF8()), true, false },
        { "plain text one byte over", juce::MemoryBlock (over.toRawUTF8(), over.getNumBytesAsUTF8()), false, true },
        { "blob at the cap", blobOf (under), true, false },
        { "blob one byte over", blobOf (over), false, true },
        { "blob inflating to 15 MB", blobOf (bomb), false, true },
        { "blob announcing less than its 15 MB", blobOf (bomb, 4096), false, false },
    };

    for (const auto& c : cases)
    {
        const auto file = tmp / "case.kv_preset";
        ASSERT_TRUE (file.replaceWithData (c.data.getData(), c.data.getSize()));
        // The compressed blobs stay under 20 KB, so these cases test the text cap rather than any
        // file-size cap.
        if (juce::String (c.what).contains ("15 MB"))
            EXPECT_LT (c.data.getSize(), 20u * 1024) << c.what;

        LogCapture log;
        const auto fromFile = Preset::fromFile (file);
        const auto fromMemory = Preset::fromMemory (c.data.getData(), c.data.getSize());
        EXPECT_EQ (fromFile.isValid(), c.loads) << c.what;
        EXPECT_EQ (fromMemory.isValid(), c.loads) << c.what;
        if (c.loads)
            EXPECT_EQ (fromFile.name, "Big") << c.what;
        // A refusal adds two log lines across the file and memory reads, and the first one names
        // the file. The understated stream only fails to parse, so it logs nothing.
        EXPECT_EQ (log.lines.size(), c.logged ? 2 : 0) << c.what << ": " << log.lines.joinIntoString (" | ");
        if (c.logged)
            EXPECT_TRUE (log.lines[0].contains (file.getFullPathName())) << log.lines[0];
    }

    // The reader alone: the limit is told apart from damage.
    bool overLimit = false;
    // Over the cap, the reader returns empty text and sets the flag. The understated stream yields
    // exactly the 4096 announced characters and leaves the flag unset, which tells damaged data
    // apart from an over-limit one.
    EXPECT_TRUE (kvb::readPresetBlobText (blobOf (over), cap, &overLimit).isEmpty());
    EXPECT_TRUE (overLimit);
    overLimit = false;
    EXPECT_EQ (kvb::readPresetBlobText (blobOf (bomb, 4096), cap, &overLimit).length(), 4096);
    EXPECT_FALSE (overLimit);
}

// A listed record (graph left in its file) compares as the full record did: with full
// records, with other listed ones, for every way two presets can differ or not.
TEST (Preset, ListedRecordsCompareAsTheirContentDid)
{
    // The base state also has a mode attribute and a text node, so attribute order and text
    // changes can be told apart from block changes.
    const auto make = [] (const std::function<void (juce::XmlElement& state, Preset& p)>& change)
    {
        auto state = chainState (1);
        state.setAttribute ("mode", "x");
        state.createNewChildElement ("note")->addTextElement ("warm");
        Preset p ("Lead", "User", &state, "Leads");
        p.extraInfo.setAttribute ("k", "v");
        change (*p.state, p);
        return p;
    };
    const auto base = make ([] (juce::XmlElement&, Preset&) {});

    const struct
    {
        const char* what;
        std::function<void (juce::XmlElement&, Preset&)> change;
        bool equal;
    } cases[] = {
        { "the same", [] (juce::XmlElement&, Preset&) {}, true },
        { "attributes in another order", [] (juce::XmlElement& s, Preset&)
          {
              s.removeAttribute ("state_version");
              s.setAttribute ("state_version", "1.0.0");
          }, true },
        { "another file", [] (juce::XmlElement&, Preset& p) { p.file = juce::File ("/elsewhere.kv_preset"); }, true },
        { "a block value", [] (juce::XmlElement& s, Preset&) { s.getChildElement (0)->setAttribute ("level", 2); }, false },
        { "a text", [] (juce::XmlElement& s, Preset&) { s.getChildByName ("note")->getFirstChildElement()->setText ("cold"); }, false },
        { "a block more", [] (juce::XmlElement& s, Preset&) { s.createNewChildElement ("effect"); }, false },
        { "the extra info", [] (juce::XmlElement&, Preset& p) { p.extraInfo.setAttribute ("k", "w"); }, false },
        { "the name", [] (juce::XmlElement&, Preset& p) { p.name = "Lead 2"; }, false },
        { "the version", [] (juce::XmlElement&, Preset& p) { p.version = { 1, 0, 1 }; }, false },
    };

    // extraInfo is copied by hand because copying alone leaves it empty. The listed record is thus
    // made from the full content before dropContent removes it.
    const auto listed = [] (const Preset& p)
    {
        Preset copy (p);
        copy.extraInfo = p.extraInfo;
        copy.dropContent();
        return copy;
    };
    const auto listedBase = listed (base);
    EXPECT_TRUE (listedBase.isListed());
    EXPECT_EQ (listedBase.getStateTag(), "effect_chain");
    // The listed record keeps only the state's tag; its state and extra info are dropped.
    EXPECT_EQ (listedBase.extraInfo.getNumAttributes(), 0) << "the extra info stays in the file too";

    for (const auto& c : cases)
    {
        const auto other = make (c.change);
        // Each case is checked four ways: full against full, listed against full, full against
        // listed, and listed against listed. All four must give the same answer.
        EXPECT_EQ (base.equals (other), c.equal) << c.what;
        EXPECT_EQ (listedBase.equals (other), c.equal) << c.what;
        EXPECT_EQ (other.equals (listedBase), c.equal) << c.what;
        EXPECT_EQ (listedBase.equals (listed (other)), c.equal) << c.what;
    }
    // A listed record never equals an empty one, and a clone of it stays valid.
    EXPECT_FALSE (listedBase.equals (Preset()));
    EXPECT_TRUE (listedBase.clone()->isValid()) << "a clone stays listed";
}
