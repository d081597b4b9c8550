/*
 * Holds one preset: its name, vendor, category and version, a deep-copied state element with an
 * extra_info element, the file it came from, and an optional listing. Presets are loaded through
 * parsePresetBlob from a file or memory, with size limits, and then fromXml. They are written with
 * toXml, and saveToFile writes through a verified temporary file. dropContent frees the state but
 * keeps its tag and an MD5 digest of a canonical form. This lets equals and getStateTag still
 * work, comparing by digest, when either side has no state.
 */
#include "plugin_base/presets/Preset.h"
#include "plugin_base/presets/PresetBlob.h"
#include "plugin_base/io/ReadableText.h"
#include "plugin_base/io/RegularFile.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <utility>
#include <vector>


namespace kvb
{

namespace
{
const juce::Identifier presetTag { "Preset" };
const juce::Identifier extraInfoTag { "extra_info" };
const juce::Identifier uidAttr { "uid" }, nameAttr { "name" }, pluginAttr { "plugin" }, vendorAttr { "vendor" },
                       categoryAttr { "category" }, versionAttr { "version" }, presetFileAttr { "preset_file" };

// Every new preset starts at the version parsed from currentDataVersion.
Version initialVersion() { return parseVersion (currentDataVersion); }

std::unique_ptr<juce::XmlElement> deepCopy (const juce::XmlElement* e)
{
    return e != nullptr ? std::make_unique<juce::XmlElement> (*e) : nullptr;
}

/** A form of the element that equivalent elements share: tag, attributes sorted by name, then
    the children in order, every part preceded by its length so no two forms run together. */
void writeCanonical (const juce::XmlElement& e, juce::MemoryOutputStream& out)
{
    const auto put = [&out] (const juce::String& text)
    {
        // Length prefixes keep forms apart: attributes "ab","c" and "a","bc" give different bytes.
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
    };

    put (e.getTagName());
    std::vector<std::pair<juce::String, juce::String>> attributes;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        attributes.emplace_back (e.getAttributeName (i), e.getAttributeValue (i));
    // Sorting makes attribute order irrelevant, so elements that differ only in attribute order
    // get the same digest.
    std::sort (attributes.begin(), attributes.end());
    out.writeInt ((int) attributes.size());
    for (const auto& [name, value] : attributes)
    {
        put (name);
        put (value);
    }
    out.writeInt (e.getNumChildElements());
    for (auto* child : e.getChildIterator())
        writeCanonical (*child, out);
}

/** What the log says of a preset refused for its size. */
void logTooLarge (const juce::String& where)
{
    // The limit is shown in whole KB, rounded down.
    juce::Logger::writeToLog ("Preset " + where + " refused: its text is larger than "
                              + juce::String ((int) (Preset::maxTextSize / 1024)) + " KB.");
}
} // namespace

Preset::Preset() : version (initialVersion()) {}

Preset::Preset (const juce::String& n, const juce::String& v, const juce::XmlElement* s,
                const juce::String& c, const juce::File& f)
    : name (n), vendor (v), category (c), version (initialVersion()), state (deepCopy (s)), file (f)
{
    // makeGuid hashes name, vendor, category and file, so it must run after they are set. It does
    // here, because the body runs after the initialiser list.
    uid = makeGuid();
}

Preset::Preset (const juce::XmlElement* element) : Preset()
{
    // Delegates to the default constructor first, so a rejected element still leaves the initial
    // version set.
    fromXml (element, true);
}

// The state element is deep-copied, so the two presets never share it.
Preset::Preset (const Preset& other)
    : uid (other.uid), name (other.name), vendor (other.vendor), category (other.category),
      version (other.version), state (deepCopy (other.state.get())), file (other.file), listing (other.listing)
{
}

Preset::Preset (Preset&& other) noexcept
    : extraInfo (std::move (other.extraInfo)), uid (std::move (other.uid)), name (std::move (other.name)),
      vendor (std::move (other.vendor)), category (std::move (other.category)), version (other.version),
      state (std::move (other.state)), file (std::move (other.file)), listing (std::move (other.listing))
{
    // The moved-from preset is left pointing at no file and with an empty listing. A moved-from
    // std::optional would otherwise still be engaged.
    other.file = juce::File();
    other.listing.reset();
}

Preset& Preset::operator= (Preset&& other) noexcept
{
    if (this != &other)
    {
        // extraInfo and version are copied. The other fields are swapped, so the source ends up
        // holding this preset's former uid, names, state, file and listing.
        extraInfo = other.extraInfo;
        version = other.version;
        swapFields (other);
    }
    return *this;
}

void Preset::swapFields (Preset& other) noexcept
{
    std::swap (uid, other.uid);
    std::swap (name, other.name);
    std::swap (vendor, other.vendor);
    std::swap (category, other.category);
    std::swap (state, other.state);
    std::swap (file, other.file);
    std::swap (listing, other.listing);
}

std::unique_ptr<Preset> Preset::clone() const
{
    // The constructor makes a new uid from the fields, so the original's uid and its listing are
    // set on the copy afterwards.
    auto copy = std::make_unique<Preset> (name, vendor, state.get(), category, file);
    copy->uid = uid;
    copy->listing = listing;
    return copy;
}

bool Preset::equals (const Preset& other) const
{
    if (! isValid() || ! other.isValid())
        return false;

    if (name != other.name || vendor != other.vendor || category != other.category || version != other.version)
        return false;

    // With both states present, the trees are compared directly. Otherwise the digests are
    // compared, so a preset whose content was dropped still equals a loaded twin with the same
    // state and extra_info.
    if (state != nullptr && other.state != nullptr)
        return state->isEquivalentTo (other.state.get(), true) && extraInfo.isEquivalentTo (&other.extraInfo, true);

    return getContentDigest() == other.getContentDigest();
}

juce::MD5 Preset::getContentDigest() const
{
    if (state == nullptr)
        return listing.has_value() ? listing->digest : juce::MD5();

    juce::MemoryOutputStream out;
    writeCanonical (*state, out);
    writeCanonical (extraInfo, out);
    return juce::MD5 (out.getData(), out.getDataSize());
}

void Preset::dropContent()
{
    if (state == nullptr)
        return;

    // The digest reads the state, so it must be taken before state.reset().
    listing = Listing { juce::Identifier (state->getTagName()), getContentDigest() };
    state.reset();
    extraInfo = juce::XmlElement (extraInfoTag);
}

juce::String Preset::getStateTag() const
{
    if (state != nullptr)
        return state->getTagName();
    return listing.has_value() ? listing->stateTag.toString() : juce::String();
}

std::unique_ptr<juce::XmlElement> Preset::toXml() const
{
    if (state == nullptr)
        return nullptr;

    auto e = std::make_unique<juce::XmlElement> (presetTag);
    e->setAttribute (uidAttr, uid);
    e->setAttribute (nameAttr, name);
    e->setAttribute (pluginAttr, pluginName);
    e->setAttribute (vendorAttr, vendor);
    e->setAttribute (categoryAttr, category);
    e->setAttribute (versionAttr, version.toString());
    e->setAttribute (presetFileAttr, file == juce::File() ? juce::String() : file.getFullPathName());
    // The state goes in as the first child because fromXml takes the first child element as the
    // state.
    e->addChildElement (new juce::XmlElement (*state));
    e->addChildElement (new juce::XmlElement (extraInfo));
    return e;
}

void Preset::fromXml (const juce::XmlElement* e, bool checkPlugin, FileAttribute fileAttribute)
{
    if (e == nullptr || ! e->hasTagName (presetTag.toString()))
        return;

    // What lists, menus and the host's program list show: a file written on an older system
    // may hold its names in Latin-1, which reads as its Latin-1 characters.
    name = ReadableText::of (e->getStringAttribute (nameAttr));
    // Each early return leaves the fields already read in place. For example, a wrong plugin
    // leaves the new name set but no state.
    if (name.isEmpty())
        return;

    if (checkPlugin && e->getStringAttribute (pluginAttr) != pluginName)
        return;

    vendor = ReadableText::of (e->getStringAttribute (vendorAttr));
    if (vendor.isEmpty())
        return;

    category = ReadableText::of (e->getStringAttribute (categoryAttr));

    const auto versionText = e->getStringAttribute (versionAttr);
    if (versionText.isEmpty())
        return;
    version = Version::fromString (versionText);

    // A path inside a file or on the clipboard is not evidence of where the preset lives;
    // taking it would let a later save or delete act on an unrelated file.
    if (fileAttribute == FileAttribute::trust)
    {
        const auto path = e->getStringAttribute (presetFileAttr);
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
            if (const juce::File f (path); f.existsAsFile())
                file = f;
    }

    uid = e->getStringAttribute (uidAttr);
    // A missing uid is derived from the fields read so far, including whatever file is set at this
    // point.
    if (uid.isEmpty())
        uid = makeGuid();

    if (auto* info = e->getChildByName (extraInfoTag))
        extraInfo = *info;

    if (auto* first = e->getFirstChildElement())
    {
        state = std::make_unique<juce::XmlElement> (*first);
        // The stored state is stamped with this plugin's name, whatever name it carried.
        if (state->getStringAttribute (pluginAttr) != pluginName)
            state->setAttribute (pluginAttr, pluginName);
    }
}

std::unique_ptr<Preset> Preset::createFromXml (const juce::XmlElement* element)
{
    // A preset is returned even when the element is rejected, so callers must check that it is
    // usable.
    auto p = std::make_unique<Preset>();
    p->fromXml (element, true);
    return p;
}

Preset Preset::fromMemory (const void* data, size_t size)
{
    Preset p;
    if (data == nullptr || size == 0)
        return p;

    const juce::MemoryBlock block (data, size);
    bool tooLarge = false;
    const auto xml = parsePresetBlob (block, maxTextSize, &tooLarge);
    if (tooLarge)
        logTooLarge ("data");
    // The plugin name is not checked for data from memory.
    p.fromXml (xml.get(), false);
    return p;
}

Preset Preset::fromFile (const juce::File& f)
{
    Preset p;
    // The path is kept even when reading or parsing fails.
    p.file = f;

    juce::MemoryBlock block;
    if (! readRegularFile (f, (size_t) maxFileSize, block))
        return p;

    bool tooLarge = false;
    const auto xml = parsePresetBlob (block, maxTextSize, &tooLarge);
    if (tooLarge)
        logTooLarge (f.getFullPathName());
    p.fromXml (xml.get(), true);
    return p;
}

bool Preset::readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    // Any status other than ok counts as failure.
    return RegularFile::read (file, maxBytes, out) == RegularFile::Status::ok;
}

bool Preset::saveToFile (const juce::File& target)
{
    // The target is recorded before any check, so a failed save still changes the preset's file.
    file = target;

    auto xml = toXml();
    if (xml == nullptr || target == juce::File() || target.isDirectory())
        return false;

    if (! target.getParentDirectory().createDirectory())
        return false;

    // The written file is the preset's location, so no path is stored inside it.
    xml->removeAttribute (presetFileAttr);

    juce::MemoryBlock blob;
    writePresetBlob (*xml, blob);

    // Hidden, and not ending with the preset extension: a scan of the folder running meanwhile
    // (another instance's, another process's) must not list the half-written copy as a second
    // preset of the same name.
    const auto tempName = "." + target.getFileName() + ".tmp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    // If the overwrite at the end is not reached, JUCE's TemporaryFile deletes the temporary file
    // when this object goes out of scope.
    juce::TemporaryFile temp (target, target.getSiblingFile (tempName));
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return false;
        // The stream lives in its own scope so that it is closed before the file is read back.
        out.write (blob.getData(), blob.getSize());
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // A short write (a full disk) is not reported by the stream: check what landed.
    juce::MemoryBlock written;
    if (! temp.getFile().loadFileAsData (written) || written != blob)
        return false;

    // The target is replaced only after the bytes on disk match the blob exactly.
    return temp.overwriteTargetFileWithTemporary();
}

juce::String Preset::makeGuid() const
{
    // A fixed suffix is added to the fields, so equal name, vendor, category and path always give
    // the same uid.
    const auto text = name + vendor + category + (file == juce::File() ? juce::String() : file.getFullPathName())
                      + "_idmixval";
    const auto hex = juce::MD5 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString().toUpperCase();
    // The 32 hex digits of the MD5 are split 8-4-4-4-12 and wrapped in braces.
    return "{" + hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16) + "-"
           + hex.substring (16, 20) + "-" + hex.substring (20, 32) + "}";
}

} // namespace kvb
