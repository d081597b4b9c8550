#pragma once

// Preset files as an older system leaves them: a file or folder name, or the name stored inside,
// in bytes that are not UTF-8 (the rows of support/ForeignText.h). Paths are made from the bytes
// as they are, never through a juce::String, so that only the code under test reads them as text.

#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace foreignPresetFiles
{
/** `folder` with `relative` (bytes; '/' separates folders) below it. */
inline std::filesystem::path pathOf (const juce::File& folder, const std::string& relative)
{
    return std::filesystem::path (folder.getFullPathName().toStdString()) / relative;
}

/** A preset element as XML text whose "name" attribute holds `nameBytes` as they are (JUCE's
    writer would turn them into character references, which read back as UTF-8). */
inline std::string textWithName (const juce::XmlElement& preset, const std::string& nameBytes)
{
    juce::XmlElement copy (preset);
    const juce::String mark ("@name@");
    copy.setAttribute ("name", mark);
    auto text = copy.toString().toStdString();
    text.replace (text.find (mark.toStdString()), (size_t) mark.length(), nameBytes);
    return text;
}

/** Writes textWithName as a plain preset file at `path`, creating its folders. */
inline bool write (const std::filesystem::path& path, const juce::XmlElement& preset, const std::string& nameBytes)
{
    std::error_code ec;
    std::filesystem::create_directories (path.parent_path(), ec);
    std::ofstream out (path, std::ios::binary);
    out << textWithName (preset, nameBytes);
    return out.good();
}

/** Whether the file at `path` (bytes) exists. */
inline bool exists (const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists (path, ec);
}
} // namespace foreignPresetFiles
