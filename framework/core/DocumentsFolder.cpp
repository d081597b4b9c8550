#include "framework/core/DocumentsFolder.h"

#include "plugin_base/io/RegularFile.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace cmn
{
namespace
{
/** xdg-user-dirs writes a few hundred bytes. */
constexpr size_t maxUserDirsBytes = 64 * 1024;

std::string_view trimmed (std::string_view s)
{
    const auto first = s.find_first_not_of (" \t\r");
    if (first == std::string_view::npos)
        return {};
    return s.substr (first, s.find_last_not_of (" \t\r") - first + 1);
}
} // namespace

juce::File getDocumentsFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::MemoryBlock userDirs;
    kvb::RegularFile::read (home.getChildFile (".config/user-dirs.dirs"), maxUserDirsBytes, userDirs);
    return documentsFolderFor (userDirs, home);
}

juce::File documentsFolderFor (const juce::MemoryBlock& userDirsFile, const juce::File& home)
{
    // Bytes throughout: the folder's name is whatever bytes the file holds.
    const std::string_view text (static_cast<const char*> (userDirsFile.getData()), userDirsFile.getSize());
    const std::string homePath = home.getFullPathName().toStdString();
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR";

    for (size_t start = 0; start < text.size();)
    {
        const auto end = std::min (text.find ('\n', start), text.size());
        const auto line = trimmed (text.substr (start, end - start));
        start = end + 1;

        const auto equals = line.find ('=');
        if (line.substr (0, key.size()) != key || equals == std::string_view::npos)
            continue;
        // Quotes come off each end, as JUCE's String::unquoted takes them.
        auto value = trimmed (line.substr (equals + 1));
        if (! value.empty() && (value.front() == '"' || value.front() == '\''))
            value.remove_prefix (1);
        if (! value.empty() && (value.back() == '"' || value.back() == '\''))
            value.remove_suffix (1);

        std::string path;
        for (size_t i = 0; i < value.size();)
        {
            if (value.substr (i, 5) == "$HOME")
            {
                path += homePath;
                i += 5;
            }
            else
            {
                path += value[i++];
            }
        }
        // The file names absolute paths; a path without its root would name a folder relative to
        // wherever the host was started.
        if (path.empty() || path.front() != '/' || path.find ('\0') != std::string::npos)
            continue;
        const juce::File folder (juce::String::fromUTF8 (path.c_str()));
        if (folder.isDirectory())
            return folder;
    }
    return home.getChildFile ("Documents");
}
} // namespace cmn
