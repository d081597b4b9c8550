#pragma once

#include "plugin_base/presets/Version.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>
#include <memory>
#include <optional>

namespace kvb
{

/** One preset: identity, display data, the data version, the state it applies and the file
    it came from. Plain value owned by one thread at a time (the message thread).

    A listed record (see dropContent) keeps only what lists, menus, search and equality need:
    its state and extra info stay in its file and are read again when the preset is loaded. */
class Preset
{
public:
    /** The "plugin" text every record of this product carries. */
    static constexpr const char* pluginName = "Korvane-Grindstone";

    Preset();
    /** A new record with a deep copy of the state and a fresh uid made from its fields. */
    Preset (const juce::String& name, const juce::String& vendor, const juce::XmlElement* state,
            const juce::String& category = {}, const juce::File& file = {});
    /** Reads a "Preset" element with the plugin check on. */
    explicit Preset (const juce::XmlElement* element);

    /** Copies everything but extraInfo. */
    Preset (const Preset& other);
    Preset (Preset&& other) noexcept;
    /** Copies extraInfo and version and exchanges the other fields. */
    Preset& operator= (Preset&& other) noexcept;
    Preset& operator= (const Preset&) = delete;

    /** A copy that keeps the uid and state but starts again at the current version without
        extra info. */
    std::unique_ptr<Preset> clone() const;

    /** True for a record with a state, and for a listed record. */
    bool isValid() const noexcept { return state != nullptr || listing.has_value(); }

    /** Same display data, version, state and extra info; uid and file are not compared. A
        listed record's content is compared by its digest. */
    bool equals (const Preset& other) const;

    /** What a listed record keeps of the content it left in its file. */
    struct Listing
    {
        juce::Identifier stateTag;
        /** Digest of the state and extra info, equal for equivalent content (attribute order
            does not count). */
        juce::MD5 digest;
    };

    /** Makes a valid record a listed one: the state and extra info are freed and what equality
        and the state's kind need is kept. Nothing for a record without state. */
    void dropContent();
    bool isListed() const noexcept { return state == nullptr && listing.has_value(); }
    /** The state's tag, also for a listed record; empty without either. */
    juce::String getStateTag() const;
    /** The digest `equals` compares for listed records. */
    juce::MD5 getContentDigest() const;

    /** The "Preset" element, or none for a record without state. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    /** How a "preset_file" attribute inside the element is treated: only data the plug-in
        wrote itself (its host state) may name the file a preset came from. */
    enum class FileAttribute { ignore, trust };

    /** Fills this (default) record from a "Preset" element. Leaves the record without state
        when the element is rejected. */
    void fromXml (const juce::XmlElement* element, bool checkPlugin,
                  FileAttribute fileAttribute = FileAttribute::ignore);

    static std::unique_ptr<Preset> createFromXml (const juce::XmlElement* element);
    /** A record from blob or plain XML bytes, without the plugin check (factory data). */
    static Preset fromMemory (const void* data, size_t size);
    /** A record from a preset file, with the plugin check; its file is the one read. */
    static Preset fromFile (const juce::File& file);

    /** Reads a regular file (a link is followed to one) of at most maxBytes into `out`.
        False for devices, pipes and folders, which report no usable size, and for a file
        that holds more than maxBytes, whatever its size said when it was opened. */
    static bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);

    /** Writes the preset file through a temporary file that replaces the target only when
        completely written. Returns false when nothing was written. */
    bool saveToFile (const juce::File& target);

    /** "{8-4-4-4-12}" upper-case hex of the MD5 of name, vendor, category, file path and a salt. */
    juce::String makeGuid() const;

    /** The largest preset file a reader accepts. */
    static constexpr juce::int64 maxFileSize = 4 * 1024 * 1024;
    /** The largest XML text a preset may hold (inflated, or plain): real ones are a few KB. A
        larger one is refused before it is inflated, with a line in the log. */
    static constexpr size_t maxTextSize = 1024 * 1024;

    juce::XmlElement extraInfo { "extra_info" };
    juce::String uid;
    juce::String name;
    juce::String vendor;
    juce::String category;
    Version version;
    std::unique_ptr<juce::XmlElement> state;
    juce::File file;
    /** Set on listed records only. */
    std::optional<Listing> listing;

private:
    void swapFields (Preset& other) noexcept;
};

} // namespace kvb
