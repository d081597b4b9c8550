#pragma once

#include <juce_core/juce_core.h>

namespace kvb
{

/** Reading files that come from outside the process (presets, settings, themes) without
    trusting what the path names: only a regular file is read, and never more than a cap, so
    that a device (/dev/zero), a FIFO, a socket or a folder put in a file's place neither hangs
    the caller nor fills its memory. */
class RegularFile
{
public:
    enum class Status
    {
        ok,
        missing,
        /** A folder, device, FIFO or socket (after following symbolic links). */
        notRegular,
        /** Longer than the cap. */
        tooLarge,
        /** It exists but could not be opened or read. */
        unreadable,
    };

    /** Reads the whole file into `out` when it is a regular file of at most `maxBytes` bytes;
        otherwise `out` is left empty. Symbolic links are followed. The file is opened without
        blocking (a FIFO never stalls the open) and its kind is checked on the open handle, so
        a file swapped between the check and the read is not read either. */
    static Status read (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);

    /** Where a file meant to replace `path` may be written without turning a symbolic link the
        user made into a plain file: `path` itself when it is no symbolic link (missing included);
        the link's final target when that is a regular file in the same folder as the link;
        otherwise nothing (juce::File()), and the link is to be left alone. */
    static juce::File writeTargetFor (const juce::File& path);

    /** True when `path` itself (not what it points to) is a symbolic link. */
    static bool isSymbolicLink (const juce::File& path);

    /** True when something of any kind (a dangling link included) stands at `path`. */
    static bool existsAtAll (const juce::File& path);

    /** A short English word for a status, for messages. */
    static const char* describe (Status status);
};

} // namespace kvb
