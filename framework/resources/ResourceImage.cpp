/*
 * Keeps decoded resource images in one process-wide table keyed by resource id, along with a count
 * of live ResourceImage objects per id. On construction, acquire reuses a cached entry; otherwise
 * it takes a prefetched image or decodes the bytes, reads the frame size from the PNG's text
 * chunks and stores a copy of the record. Every acquire counts one user, even when nothing was
 * decoded. The destructor's release removes one user and drops the entry along with the last one,
 * so a later construction decodes again.
 */
#include "framework/resources/ResourceImage.h"

#include "framework/resources/BinResManager.h"
#include "framework/resources/ResourceImagePrefetch.h"

#include <map>

namespace cmn
{
namespace
{
struct ImageCache
{
    std::map<int, ResourceImageRecord> entries;
    std::map<int, int> userCounts;
};

ImageCache& imageCache()
{
    static ImageCache cache;
    return cache;
}

juce::uint32 readBigEndian32 (const juce::uint8* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}
} // namespace

// Copies only the id, the shared image and the frame size, so the cache entry shares the decoded
// pixels with the object rather than keeping its own.
ResourceImageRecord copyResourceImage (const ResourceImageRecord& record)
{
    ResourceImageRecord copy;
    copy.id = record.id;
    copy.image = record.image;
    copy.frameWidth = record.frameWidth;
    copy.frameHeight = record.frameHeight;
    return copy;
}

ResourceImage::ResourceImage (int resourceId)
{
    id = resourceId;
    acquire (getCommonResourceData (resourceId), getCommonResourceStoredSize (resourceId));
}

ResourceImage::ResourceImage (int resourceId, const void* data, int size)
{
    id = resourceId;
    acquire (data, size);
}

ResourceImage::~ResourceImage()
{
    release();
}

void ResourceImage::acquire (const void* data, int size)
{
    auto& cache = imageCache();
    if (const auto found = cache.entries.find (id); found != cache.entries.end())
    {
        image = found->second.image;
        frameWidth = found->second.frameWidth;
        frameHeight = found->second.frameHeight;
    }
    else if (data != nullptr && size > 0)
    {
        // A prefetch that started earlier, or decodes the panel's other strips in parallel,
        // may have it already.
        auto decoded = ResourceImagePrefetch::find (id, data);
        if (decoded == nullptr)
            decoded = std::make_shared<juce::Image> (ResourceImagePrefetch::decode (data, (size_t) size));
        if (decoded->isValid())
        {
            image = std::move (decoded);
            const auto frame = readFrameSize (data, (size_t) size);
            // Without frame_w or frame_h text the whole image is one frame: a 64 x 640 strip with
            // no keys gives a 64 x 640 frame.
            frameWidth = frame.x < 0 ? image->getWidth() : frame.x;
            frameHeight = frame.y < 0 ? image->getHeight() : frame.y;
            cache.entries[id] = copyResourceImage (*this);
        }
    }
    // Counted even when no image was found, so that each object's release has a count to take
    // back.
    ++cache.userCounts[id];
}

void ResourceImage::release()
{
    // Keeps a second release from taking away another object's count.
    if (released)
        return;
    released = true;

    auto& cache = imageCache();
    const auto count = cache.userCounts.find (id);
    if (count == cache.userCounts.end())
        return;
    // At the last user the table erases both the count and the image, so no image stays cached
    // once nothing uses it.
    if (count->second < 2)
    {
        cache.userCounts.erase (count);
        cache.entries.erase (id);
    }
    else
    {
        --count->second;
    }
}

const juce::Image& ResourceImage::getImage() const
{
    static const juce::Image none;
    // A shared empty image lets callers take a reference even when decoding failed.
    return image != nullptr ? *image : none;
}

int ResourceImage::getUserCount (int resourceId)
{
    const auto& counts = imageCache().userCounts;
    const auto found = counts.find (resourceId);
    return found != counts.end() ? found->second : 0;
}

juce::Point<int> ResourceImage::readFrameSize (const void* data, size_t size)
{
    juce::Point<int> frame { -1, -1 };
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr || size < 8 || bytes[0] != 0x89 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G')
        return frame;

    // 64-bit positions: a 32-bit chunk length added to a position cannot wrap, and a chunk
    // whose data and CRC do not fit in the bytes ends the walk.
    const juce::uint64 end = size;
    juce::uint64 pos = 8;
    while (pos + 8 <= end)
    {
        const juce::uint64 length = readBigEndian32 (bytes + pos);
        const auto* type = bytes + pos + 4;
        // Frame keys are read only from the chunks before the image data, so the walk stops at the
        // first IDAT.
        if (std::memcmp (type, "IDAT", 4) == 0)
            break;

        const auto dataStart = pos + 8;
        if (length + 4 > end - dataStart)
            break;

        if (std::memcmp (type, "tEXt", 4) == 0)
        {
            const auto* text = reinterpret_cast<const char*> (bytes + dataStart);
            const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) length));
            const auto keyword = juce::String::fromUTF8 (text, (int) (zero != nullptr ? zero - text : (ptrdiff_t) length));
            // The size comes from the keyword, the text before the first zero byte: a keyword of
            // frame_w128 gives a width of 128, and the text after the zero is ignored.
            if (keyword.contains ("frame_w"))
                frame.x = keyword.getTrailingIntValue();
            else if (keyword.contains ("frame_h"))
                frame.y = keyword.getTrailingIntValue();
        }

        // Once both sizes are found, the walk ends early.
        if (frame.x > 0 && frame.y > 0)
            break;
        pos = dataStart + length + 4;
    }
    return frame;
}
} // namespace cmn
