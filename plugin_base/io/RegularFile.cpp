/*
 * Reads a file into memory only when it is a regular file no larger than a cap, reporting the
 * reason for any refusal as a Status, and decides where a write to a path should land when that
 * path is a symbolic link. read opens the file once and tests the open descriptor, so the type and
 * size it checks belong to the file it then reads. The link tests use lstat, so they look at a
 * link itself rather than at what it points to.
 */
#include "plugin_base/io/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvb
{

RegularFile::Status RegularFile::read (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    // Emptied first so that every failing return leaves `out` empty; only the success path fills
    // it, by swap.
    out.reset();
    if (file == juce::File())
        return Status::missing;

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Status::missing
               : errno == ENXIO                    ? Status::notRegular // a socket
                                                   : Status::unreadable;

    // Closes the descriptor on every return below, the early ones included.
    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    struct stat info {};
    if (::fstat (fd, &info) != 0)
        return Status::unreadable;
    if (! S_ISREG (info.st_mode))
        return Status::notRegular;
    if (info.st_size >= 0 && (unsigned long long) info.st_size > (unsigned long long) maxBytes)
        return Status::tooLarge;

    // The size may change while reading (a file being written): one byte past the cap tells a
    // file that grew too long from one that fits exactly.
    const size_t limit = maxBytes + 1;
    // Starts at the reported size plus one, capped at limit: with maxBytes 100 and a 100-byte file
    // the block holds 101, the first read takes 100 and the next returns 0; had the file grown to
    // 150, the block fills to 101 and the loop stops.
    juce::MemoryBlock data (juce::jmin<size_t> ((size_t) juce::jmax<off_t> (info.st_size, 0) + 1, limit));
    size_t got = 0;
    for (;;)
    {
        if (got == data.getSize())
        {
            if (data.getSize() >= limit)
                break;
            // Doubles, at least to 4096, but never past limit, so at most maxBytes + 1 bytes are
            // ever read.
            data.setSize (juce::jmin (limit, juce::jmax<size_t> (data.getSize() * 2, 4096)));
        }
        const auto n = ::read (fd, static_cast<char*> (data.getData()) + got, data.getSize() - got);
        if (n < 0)
        {
            // A read interrupted by a signal is retried rather than reported as unreadable.
            if (errno == EINTR)
                continue;
            return Status::unreadable;
        }
        if (n == 0)
            break;
        got += (size_t) n;
    }
    // Only the one byte past the cap can make got exceed maxBytes.
    if (got > maxBytes)
        return Status::tooLarge;

    data.setSize (got);
    out.swapWith (data);
    return Status::ok;
}

juce::File RegularFile::writeTargetFor (const juce::File& path)
{
    // A path that is not a link comes back as given, whether or not it exists.
    if (! isSymbolicLink (path))
        return path;

    char resolved[PATH_MAX];
    if (::realpath (path.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};

    struct stat info {};
    if (::stat (resolved, &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    // The folder compared as resolved too: a settings folder reached through a link is still
    // the same folder.
    char folder[PATH_MAX];
    if (::realpath (path.getParentDirectory().getFullPathName().toRawUTF8(), folder) == nullptr)
        return {};

    const juce::File target (juce::String::fromUTF8 (resolved));
    // The link is followed only to a regular file in the link's own folder; any other target gives
    // an empty File.
    return target.getParentDirectory() == juce::File (juce::String::fromUTF8 (folder)) ? target : juce::File();
}

bool RegularFile::isSymbolicLink (const juce::File& path)
{
    struct stat info {};
    return path != juce::File() && ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

bool RegularFile::existsAtAll (const juce::File& path)
{
    struct stat info {};
    // lstat, so a link whose target is gone still counts as existing.
    return path != juce::File() && ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0;
}

const char* RegularFile::describe (Status status)
{
    switch (status)
    {
        case Status::ok: return "readable";
        case Status::missing: return "missing";
        case Status::notRegular: return "not a regular file";
        case Status::tooLarge: return "too large";
        case Status::unreadable: return "unreadable";
    }
    // Reached only for a value outside the enum's named ones.
    return "unreadable";
}

} // namespace kvb
