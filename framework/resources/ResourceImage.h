#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace cmn
{
/** What the image cache keeps of one decoded image: its id, a share of the image and the size of
    one frame of the film strip. */
struct ResourceImageRecord
{
    int id = -1;
    std::shared_ptr<juce::Image> image; // null when decoding failed
    int frameWidth = -1;
    int frameHeight = -1;
};

/** Copies id, image share and frame size. */
ResourceImageRecord copyResourceImage (const ResourceImageRecord& record);

/** A film-strip image decoded once per resource id and shared by every live object of that id,
    with the frame size read from the PNG's text chunks ("frame_w=N", "frame_h=N"). The cache
    entry of an id lives while at least one object of it does.

    Message thread only: the cache and the user counts have no lock. Not copyable, since each
    object releases its id once.
*/
class ResourceImage : public ResourceImageRecord
{
public:
    /** Shares or decodes the image of a common-table id (images are stored plain). */
    explicit ResourceImage (int resourceId);

    /** Shares or decodes the image of an id from the given bytes. */
    ResourceImage (int resourceId, const void* data, int size);

    ~ResourceImage();

    ResourceImage (const ResourceImage&) = delete;
    ResourceImage& operator= (const ResourceImage&) = delete;

    /** The image, or a null image when there is none. */
    const juce::Image& getImage() const;

    /** Drops this object from its id's user count; the last one removes the cache entry. */
    void release();

    /** The frame size named by a PNG's text chunks before its image data, (-1, -1) for what is
        not named. Safe on any bytes: chunk lengths are checked against the data. */
    static juce::Point<int> readFrameSize (const void* data, size_t size);

    /** The number of live objects of an id (0 when none). */
    static int getUserCount (int resourceId);

private:
    void acquire (const void* data, int size);

    bool released = false;
};
} // namespace cmn
