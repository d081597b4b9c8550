#pragma once

#include "framework/online/PluginLatestVersionChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
/** Downloads a newer version's file into memory with a progress window, saves it under a name
    that clashes with nothing, and opens the download folder's web page.

    Nothing downloaded is ever run: there is no installer to start on this system and nothing
    to check one against. The download must come whole: an answer shorter than its declared
    length or than the checker's size, or longer than either (or than maxUnknownSize when
    neither is known), fails, and a file left half written is removed.

    The plug-in never constructs one. run() and the three operations it calls run on the
    window's thread; the checker is only read.
*/
class PluginLatestVersionDownloader : public juce::ThreadWithProgressWindow
{
public:
    PluginLatestVersionDownloader (PluginLatestVersionChecker* checker,
                                   const juce::URL& downloadUrl,
                                   const juce::File& targetFolder,
                                   const juce::String& extraHeaders = {},
                                   const juce::String& windowTitle = "Downloading");

    void run() override;
    void threadComplete (bool) override {}

    /** Fills the block with the answer; the error text, empty on success. */
    juce::String downloadToMemory (juce::MemoryBlock& block);
    /** Writes the block to a new file in the folder and opens the download page; the error
        text, empty on success. */
    juce::String saveAndLaunch (const juce::MemoryBlock& block, const juce::File& folder);

    /** base.ext, then base_1.ext, base_2.ext ... whichever is free first. */
    static juce::File makeUniqueFile (const juce::File& folder, const juce::String& base, const juce::String& extension, int depth);
    /** The text after the last "." of the address's last path segment, or "msi" without one. */
    static juce::String extensionFor (const juce::String& address);
    /** The address without its last path segment: the download folder's page. */
    static juce::String pageAddressFor (const juce::String& address);
    /** "Downloading...  " and the percentage of the expected total, or the byte count when
        the total is unknown (0). */
    static juce::String progressText (juce::int64 count, juce::int64 expectedTotal);

    const juce::String& getErrorText() const noexcept { return errorText; }
    /** The file of the last successful save; empty before. */
    const juce::File& getSavedFile() const noexcept { return savedFile; }
    /** The status text last set; any thread. */
    juce::String getStatusText() const;

    /** Opens the file to write; a FileOutputStream with a 32768-byte buffer unless replaced
        (for tests of failing writes). */
    std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)> openStream;

    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int maxRedirects = 5;
    static constexpr int chunkSize = 8192;
    static constexpr juce::int64 maxUnknownSize = (juce::int64) 512 * 1024 * 1024;

    static constexpr const char* downloadingText = "Downloading...";
    static constexpr const char* completeText = "Downloading complete...";
    static constexpr const char* failedPrefix = "Failed to download from: ";
    static constexpr const char* canceledText = "Canceled by user";
    static constexpr const char* cannotCreateText = "Couldn't create a file to write the new version!";
    static constexpr const char* cannotOpenText = "Couldn't create a file!";
    static constexpr const char* cannotWriteText = "Couldn't write to a new file!";

private:
    void setStatus (const juce::String& text);

    PluginLatestVersionChecker* checker;
    juce::String errorText;
    juce::URL downloadUrl;
    juce::File targetFolder;
    juce::String extraHeaders;
    juce::File savedFile;

    juce::CriticalSection statusLock;
    juce::String statusText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionDownloader)
};
} // namespace cmn
