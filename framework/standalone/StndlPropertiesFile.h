#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace cmn
{
/** The standalone application's own properties file (device setup, plug-in state, window
    position), opened so that no file in its place can crash, hang or silently cost the user
    what it held.

    JUCE's properties file reads whatever stands at its path without bound and replaces what it
    cannot read by a new file on the next save. Here the file is read first through
    kvb::RegularFile and kvb::BoundedXml: only a regular file of at most
    kvb::BoundedXml::maxFileSize bytes, a "PROPERTIES" document of bounded depth with at most
    maxKeys values, every one safe to parse as XML again (JUCE does so when it saves). A file
    that fails is moved aside
    as "<file name>_damaged" (then "_1", "_2", ...; the newest five kept) before a new one is
    started, never overwritten. A symbolic link is read through, and written into its target
    only when that is a regular file in the same folder; otherwise the link is left as it is and
    the properties are not saved. */
class StndlPropertiesFile
{
public:
    struct Opened
    {
        std::unique_ptr<juce::PropertiesFile> file;
        /** What was wrong and what was done about it; empty after a clean open. */
        juce::StringArray report;
    };

    /** The application writes four keys; JUCE's properties file looks each key up through all
        the others while it loads, so tens of thousands would hold the first window back for
        seconds to minutes. */
    static constexpr int maxKeys = 1024;

    /** The window position keys ("windowX", "windowY") hold X coordinates: 16-bit. */
    static constexpr int maxCoordinate = 32767;

    static Opened open (const juce::PropertiesFile::Options& options);

    /** The check a parsed file must pass: root "PROPERTIES", at most maxKeys values, and every
        value (an attribute's text or a child element) no deeper than kvb::BoundedXml allows
        when parsed again. */
    static bool isUsable (const juce::XmlElement& xml);
};

} // namespace cmn
