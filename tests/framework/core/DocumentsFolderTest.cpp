/*
 * Checks that documentsFolderFor picks the documents folder from the text of a user-dirs file and
 * a home folder given to it. Each case builds a temporary home and wraps the file text in a memory
 * block. It then compares the chosen path by its bytes, and stat on those bytes decides whether a
 * folder exists.
 */
#include <gtest/gtest.h>

#include "framework/core/DocumentsFolder.h"
#include "support/ForeignText.h"
#include "support/TempFolder.h"

#include <sys/stat.h>

#include <string>

namespace
{
/** A path of `home` extended by raw bytes, as the file system names it. */
juce::File under (const juce::File& home, const std::string& bytes)
{
    // The raw bytes are joined to the home path before conversion, so the path is meant to carry
    // exactly the row's bytes.
    return juce::File (juce::String::fromUTF8 ((home.getFullPathName().toStdString() + "/" + bytes).c_str()));
}

/** Whether the folder exists on disk under exactly these bytes. */
bool isFolderOnDisk (const std::string& path)
{
    struct stat st {};
    // stat takes the byte string directly, so a folder counts only if those exact bytes name a
    // directory.
    return ::stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

juce::MemoryBlock userDirs (const std::string& text)
{
    // An empty text gives an empty block, the case of no file at all.
    return { text.data(), text.size() };
}
} // namespace

// The user-dirs file as xdg-user-dirs writes it, with a folder named in Latin-1 (or another
// encoding): the folder is found by its own bytes.
TEST (DocumentsFolder, UserDirsFileNamesTheFolderByItsBytes)
{
    TempFolder home;
    for (const auto& row : foreignText::rows())
    {
        // Each row's bytes give a distinct folder name within the same home.
        const auto folder = under (home.folder, "Dok " + row.bytes);
        ASSERT_TRUE (folder.createDirectory()) << row.name;
        ASSERT_TRUE (isFolderOnDisk (folder.getFullPathName().toStdString())) << row.name;
        // The documents line follows a comment and an unrelated desktop line, and names the folder
        // through $HOME.
        const std::string file = "# xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dok " + row.bytes + "\"\n";
        const auto found = cmn::documentsFolderFor (userDirs (file), home.folder);
        EXPECT_EQ (found.getFullPathName().toStdString(), folder.getFullPathName().toStdString()) << row.name;
        EXPECT_TRUE (isFolderOnDisk (found.getFullPathName().toStdString())) << row.name;
    }
}

TEST (DocumentsFolder, ElseTheDocumentsFolderInTheHome)
{
    TempFolder home;
    const auto elsewhere = home / "elsewhere";
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto fallback = home.folder.getChildFile ("Documents").getFullPathName();
    const auto path = elsewhere.getFullPathName().toStdString();
    // Every case that yields no existing absolute folder expects home/Documents. The zero-byte
    // case passes its length, 37, so the string keeps the bytes after the zero instead of ending
    // there.
    const struct
    {
        const char* what;
        std::string file;
        juce::String expected;
    } cases[] = {
        { "no file", "", fallback },
        { "an absolute path, CR LF, blanks", "  XDG_DOCUMENTS_DIR = \"" + path + "\"\r\n", elsewhere.getFullPathName() },
        { "unquoted", "XDG_DOCUMENTS_DIR=$HOME/elsewhere", elsewhere.getFullPathName() },
        { "a folder that is not there", "XDG_DOCUMENTS_DIR=\"$HOME/gone\"\n", fallback },
        { "a relative path", "XDG_DOCUMENTS_DIR=\"elsewhere\"\n", fallback },
        { "a commented line", "# XDG_DOCUMENTS_DIR=\"$HOME/elsewhere\"\n", fallback },
        { "another folder's key", "XDG_MUSIC_DIR=\"$HOME/elsewhere\"\n", fallback },
        { "the first usable line", "XDG_DOCUMENTS_DIR=\"$HOME/gone\"\nXDG_DOCUMENTS_DIR=\"$HOME/elsewhere\"\n", elsewhere.getFullPathName() },
        { "a zero byte in the path", std::string ("XDG_DOCUMENTS_DIR=\"$HOME/else\0where\"\n", 37), fallback },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cmn::documentsFolderFor (userDirs (c.file), home.folder).getFullPathName(), c.expected) << c.what;
}
