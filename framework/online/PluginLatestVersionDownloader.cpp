/*
 * Downloads the file at downloadUrl on a thread with a progress window, then saves it and opens a
 * download page. run calls downloadToMemory, which reads the whole body into a MemoryBlock capped
 * by the checker's reported size or maxUnknownSize, and then saveAndLaunch, which writes the block
 * under a name not already taken and opens the address's folder through the checker. errorText
 * keeps the failure text and is empty on success. Each status line is stored under statusLock, so
 * getStatusText can read it from another thread, and it is also passed to the progress window.
 */
#include "framework/online/PluginLatestVersionDownloader.h"

#include "framework/online/OnlineUtils.h"
#include "framework/online/PluginVersion.h"

#include <cmath>

namespace cmn
{
PluginLatestVersionDownloader::PluginLatestVersionDownloader (PluginLatestVersionChecker* c,
                                                              const juce::URL& url,
                                                              const juce::File& folder,
                                                              const juce::String& headers,
                                                              const juce::String& windowTitle)
    : juce::ThreadWithProgressWindow (windowTitle, true, true),
      checker (c),
      downloadUrl (url),
      targetFolder (folder),
      extraHeaders (headers)
{
    // The default factory. saveAndLaunch checks failedToOpen only when the stream is a
    // FileOutputStream, so a factory of another kind is accepted as it is.
    openStream = [] (const juce::File& file) -> std::unique_ptr<juce::OutputStream> {
        return std::make_unique<juce::FileOutputStream> (file, 32768);
    };
}

void PluginLatestVersionDownloader::run()
{
    // A negative progress shows an indeterminate bar; the percentage appears only in the status
    // text.
    setProgress (-1.0);
    juce::MemoryBlock block;
    errorText = downloadToMemory (block);
    // A cancel after the last read still skips saving.
    if (errorText.isEmpty() && ! threadShouldExit())
    {
        setStatus (completeText);
        errorText = saveAndLaunch (block, targetFolder);
    }
}

juce::String PluginLatestVersionDownloader::downloadToMemory (juce::MemoryBlock& block)
{
    setStatus (downloadingText);
    block.reset();
    // Without a checker, or with no known size, expected is 0: the limit becomes maxUnknownSize
    // and the final length check is skipped.
    const auto expected = checker != nullptr ? checker->getLatestSize() : (juce::int64) 0;
    const auto address = downloadUrl.toString (true);
    const auto failed = failedPrefix + address;

    if (! OnlineUtils::isAllowedServerAddress (address))
        return failed;

    juce::WebInputStream stream (downloadUrl, false);
    stream.withConnectionTimeout (connectionTimeoutMs).withExtraHeaders (extraHeaders).withNumRedirectsToFollow (maxRedirects);
    // A failed connect keeps 302, so it is refused like any answer other than 200.
    int status = 302;
    if (stream.connect (nullptr))
        status = stream.getStatusCode();
    if (stream.isError() || status != 200)
        return failed;

    // The answer is outside input: a declared length, or a body, beyond what is expected is
    // refused before it can take memory.
    const auto limit = expected > 0 ? expected : maxUnknownSize;
    const auto declared = stream.getTotalLength();
    // An unknown length (-1) never exceeds the limit; only the read loop bounds it then.
    if (declared > limit)
        return failed;

    juce::MemoryOutputStream out (block, false);
    if (declared > 0)
        out.preallocate ((size_t) declared);

    juce::HeapBlock<char> buffer (chunkSize);
    juce::int64 count = 0;
    for (;;)
    {
        if (threadShouldExit())
        {
            out.flush();
            block.reset();
            return canceledText;
        }
        auto wanted = (juce::int64) chunkSize;
        // With a declared length, the reads stop exactly at it: once count equals declared, wanted
        // is 0 and no further read is made.
        if (declared > 0)
            wanted = juce::jmin (wanted, declared - count);
        if (wanted <= 0)
            break;
        const auto n = stream.read (buffer.get(), (int) wanted);
        if (n <= 0)
            break;
        // Checked before the write, so the block never holds more than the limit.
        if (count + n > limit)
            return failed;
        out.write (buffer.get(), (size_t) n);
        count += n;
        setStatus (progressText (count, expected));
    }
    out.flush();

    // Example: expected 5000, no declared length, 4900 bytes read: count != expected, so the
    // download counts as failed.
    const bool truncated = (declared >= 0 && count < declared) || (expected > 0 && count != expected)
                           || (stream.isError() && ! stream.isExhausted());
    return truncated ? failed : juce::String();
}

juce::String PluginLatestVersionDownloader::saveAndLaunch (const juce::MemoryBlock& block, const juce::File& folder)
{
    const auto address = downloadUrl.toString (true);
    const auto installed = PluginVersion::installed();
    const auto base = installed.productName + juce::String (installed.major) + juce::String (installed.minor);
    // Example: product "Foo" at 2.1 with a ".exe" address gives "Foo21.exe", or "Foo21_1.exe" if
    // that name is taken.
    const auto file = makeUniqueFile (folder, base, extensionFor (address), 0);

    // The file is created empty first, so a later failure deletes it instead of leaving it behind.
    if (file.getFullPathName().isEmpty() || ! file.create() || ! file.existsAsFile())
        return cannotCreateText;

    auto stream = openStream (file);
    if (stream == nullptr)
    {
        file.deleteFile();
        return cannotOpenText;
    }
    if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (stream.get()); fileStream != nullptr && fileStream->failedToOpen())
    {
        stream.reset();
        file.deleteFile();
        return cannotOpenText;
    }

    bool written = stream->write (block.getData(), block.getSize());
    stream->flush();
    if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (stream.get()))
        written = written && fileStream->getStatus().wasOk();
    stream.reset();
    if (! written)
    {
        // Half a file under the version's name would pass for the download.
        file.deleteFile();
        return cannotWriteText;
    }
    savedFile = file;

    // There is no installer to start here, and nothing to check one against: the download
    // page opens instead, as it does where starting fails.
    return PluginLatestVersionChecker::openDownloadPage (pageAddressFor (address));
}

juce::File PluginLatestVersionDownloader::makeUniqueFile (const juce::File& folder,
                                                          const juce::String& base,
                                                          const juce::String& extension,
                                                          int depth)
{
    for (;; ++depth)
    {
        // Depth 0 has no suffix. The loop ends at the first name that does not exist, or at an
        // empty path.
        const auto suffix = depth == 0 ? juce::String() : "_" + juce::String (depth);
        const auto candidate = folder.getChildFile (base + suffix).withFileExtension (extension);
        if (candidate.getFullPathName().isEmpty() || ! candidate.exists())
            return candidate;
    }
}

juce::String PluginLatestVersionDownloader::extensionFor (const juce::String& address)
{
    const auto segment = address.fromLastOccurrenceOf ("/", false, false);
    // Example: ".../setup.pkg" gives "pkg", ".../setup" gives "msi", and "a.b.c" gives "c".
    return segment.containsChar ('.') ? segment.fromLastOccurrenceOf (".", false, false) : juce::String ("msi");
}

juce::String PluginLatestVersionDownloader::pageAddressFor (const juce::String& address)
{
    const auto segment = address.fromLastOccurrenceOf ("/", false, false);
    // The tail only: the same text earlier in the address (a host, a folder) stays.
    return address.dropLastCharacters (segment.length());
}

juce::String PluginLatestVersionDownloader::progressText (juce::int64 count, juce::int64 expectedTotal)
{
    // Example: 2500 of 10000 bytes gives "25%". With no expected size, the raw byte count is shown
    // instead.
    const auto progress = expectedTotal > 0 ? juce::String ((int) std::lround ((float) count * 100.0f / (float) expectedTotal)) + "%"
                                            : juce::String (count);
    return juce::String (downloadingText) + "  " + progress;
}

juce::String PluginLatestVersionDownloader::getStatusText() const
{
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

void PluginLatestVersionDownloader::setStatus (const juce::String& text)
{
    {
        const juce::ScopedLock sl (statusLock);
        statusText = text;
    }
    // Outside the lock, so the window's own locking is never nested in statusLock.
    setStatusMessage (text);
}
} // namespace cmn
