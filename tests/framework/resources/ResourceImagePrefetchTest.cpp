#include <gtest/gtest.h>
#include "framework/resources/BinResManager.h"
#include "framework/resources/CommonResources.h"
#include "framework/resources/ResourceImage.h"
#include "framework/resources/ResourceImagePrefetch.h"

#include <thread>

namespace
{
const void* dataOf (int id)
{
    return cmn::getCommonResourceData (id);
}

const juce::uint8* pixelsOf (const juce::Image& image)
{
    return juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).data;
}
} // namespace

TEST (ResourceImagePrefetch, ControlsBuiltLaterShareThePrefetchedPixels)
{
    cmn::ResourceImagePrefetch prefetch ({ 22, 24, 31 });
    prefetch.waitUntilDone();
    EXPECT_EQ (prefetch.getDecodedBytes(), (size_t) (132 * 16896 + 100 * 12800) * 4 + (size_t) 2048 * 512 * 3)
        << "two ARGB strips and the RGB background";

    const auto strip = cmn::ResourceImagePrefetch::find (22, dataOf (22));
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (strip->getWidth(), 132);
    EXPECT_EQ (cmn::ResourceImagePrefetch::find (22, dataOf (22)), strip) << "one decode, handed out twice";
    EXPECT_EQ (cmn::ResourceImagePrefetch::find (22, dataOf (23)), nullptr) << "the same id from other bytes";
    EXPECT_EQ (cmn::ResourceImagePrefetch::find (23, dataOf (23)), nullptr) << "an id not prefetched";

    cmn::ResourceImage control (22);
    EXPECT_EQ (pixelsOf (control.getImage()), pixelsOf (*strip));
    EXPECT_EQ (control.frameWidth, 132);
    EXPECT_EQ (pixelsOf (cmn::loadResourceImage (31)), pixelsOf (*cmn::ResourceImagePrefetch::find (31, dataOf (31))));
}

TEST (ResourceImagePrefetch, SecondPrefetchOfAnIdSharesTheFirstsDecode)
{
    auto first = std::make_unique<cmn::ResourceImagePrefetch> (std::vector<int> { 24 });
    cmn::ResourceImagePrefetch second ({ 24, 26 });
    second.waitUntilDone();
    const auto image = cmn::ResourceImagePrefetch::find (24, dataOf (24));
    ASSERT_NE (image, nullptr);

    // The first one going leaves the second's share: still found, not decoded again.
    first.reset();
    EXPECT_EQ (cmn::ResourceImagePrefetch::find (24, dataOf (24)), image);

    // Destroyed while decoding an image another prefetch shares: the decode stops, and the
    // other prefetch decodes it after all.
    first = std::make_unique<cmn::ResourceImagePrefetch> (std::vector<int> { 25 });
    cmn::ResourceImagePrefetch third ({ 25 });
    first.reset();
    third.waitUntilDone();
    const auto level = cmn::ResourceImagePrefetch::find (25, dataOf (25));
    ASSERT_NE (level, nullptr);
    EXPECT_EQ (level->getHeight(), 17780);
}

TEST (ResourceImagePrefetch, AfterTheLastPrefetchTheCacheDecodesAsBefore)
{
    const juce::uint8* prefetched = nullptr;
    {
        cmn::ResourceImagePrefetch prefetch ({ 28 });
        prefetch.waitUntilDone();
        prefetched = pixelsOf (*cmn::ResourceImagePrefetch::find (28, dataOf (28)));
        cmn::ResourceImage user (28);
        EXPECT_EQ (pixelsOf (user.getImage()), prefetched);
    }
    EXPECT_EQ (cmn::ResourceImagePrefetch::find (28, dataOf (28)), nullptr);
    EXPECT_EQ (cmn::ResourceImage::getUserCount (28), 0);
    cmn::ResourceImage later (28);
    EXPECT_TRUE (later.getImage().isValid());
    EXPECT_EQ (later.frameWidth, 54);
}

TEST (ResourceImagePrefetch, SkipsWhatIsNoImageAndStopsEarlyWhenDestroyedAtOnce)
{
    {
        // No entry, a zlib-packed SVG, a negative id: nothing to decode, no worker needed.
        cmn::ResourceImagePrefetch nothing ({ 999999, 64012, -1 });
        nothing.waitUntilDone();
        EXPECT_EQ (nothing.getDecodedBytes(), 0u);
        EXPECT_EQ (cmn::ResourceImagePrefetch::find (64012, dataOf (64012)), nullptr);
    }

    // Destroyed while its single worker is busy: it waits for that decode and skips the rest,
    // and whoever looks for the rest meanwhile from another thread decodes it itself.
    std::shared_ptr<juce::Image> fromOtherThread;
    {
        cmn::ResourceImagePrefetch prefetch ({ 25, 22, 28 }, 1);
        std::thread reader ([&] { fromOtherThread = cmn::ResourceImagePrefetch::find (28, dataOf (28)); });
        reader.join();
    }
    ASSERT_NE (fromOtherThread, nullptr);
    EXPECT_EQ (fromOtherThread->getHeight(), 108);
    EXPECT_EQ (cmn::ResourceImagePrefetch::find (25, dataOf (25)), nullptr);
}
