// A host may exit() or unload the module while instances (and their threads) are alive; the
// module's shutdown must stop and join our threads before the statics they use go. Each case
// runs in a child process of its own (a death test): a shutdown cannot be undone.

#include <gtest/gtest.h>

#include "framework/resources/CommonResources.h"
#include "framework/resources/ResourceImagePrefetch.h"
#include "framework/core/ThreadShutdown.h"
#include "support/ThreadNames.h"

#include <cstdlib>
#include <thread>

namespace
{
/** Threads of this process with that name (the kernel keeps 15 characters). */
int threadsNamed (const std::string& name)
{
    int count = 0;
    for (const auto& [tid, threadName] : listThreadNames())
        count += threadName == name ? 1 : 0;
    return count;
}

// Film strips of a few hundred kilobytes: decoding them all takes long enough to be caught.
const std::vector<int> largeImages { 22, 24, 25, 26, 28, 31 };

struct ThreadShutdownTest : ::testing::Test
{
    void SetUp() override { GTEST_FLAG_SET (death_test_style, "threadsafe"); }
};

TEST_F (ThreadShutdownTest, StopsAndJoinsTheWorkersOfALivePrefetchAndStartsNoMore)
{
    EXPECT_EXIT (
        {
            auto* alive = new cmn::ResourceImagePrefetch (largeImages, 2);
            // A worker names itself once it runs: give a slow start (a sanitizer build) a moment.
            for (int i = 0; i < 100 && threadsNamed ("ImagePrefetch") == 0; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            if (threadsNamed ("ImagePrefetch") == 0)
                std::_Exit (10); // decoded already: nothing shown
            cmn::ThreadShutdown::begin();
            if (threadsNamed ("ImagePrefetch") != 0 || ! cmn::ThreadShutdown::hasBegun())
                std::_Exit (11);
            // Later ones start none, and their images still decode where they are asked for.
            cmn::ResourceImagePrefetch later ({ 22 }, 2);
            if (threadsNamed ("ImagePrefetch") != 0)
                std::_Exit (12);
            const auto image = cmn::ResourceImagePrefetch::find (22, cmn::getCommonResourceData (22));
            if (image == nullptr || image->isNull())
                std::_Exit (13);
            (void) alive; // never deleted, as by a host that exits with instances alive
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST_F (ThreadShutdownTest, ExitWithPrefetchesAliveStopsTheirWorkersFirst)
{
    // exit() at moments spread over the decode: the module's statics go while the workers are
    // busy unless they were joined first.
    for (int delayMs : { 0, 1, 3, 10, 30 })
    {
        EXPECT_EXIT (
            {
                new cmn::ResourceImagePrefetch (largeImages, 2);
                new cmn::ResourceImagePrefetch (largeImages, 3);
                std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
                std::exit (0);
            },
            ::testing::ExitedWithCode (0), "")
            << delayMs << " ms";
    }
}

TEST (ThreadShutdown, RegistrationsComeAndGoWithTheirOwners)
{
    const auto before = cmn::ThreadShutdown::getNumRegistrations();
    int stops = 0;
    {
        cmn::ThreadShutdown::Registration registration ([&] { ++stops; });
        EXPECT_TRUE (registration.isActive());
        EXPECT_EQ (cmn::ThreadShutdown::getNumRegistrations(), before + 1);
    }
    EXPECT_EQ (cmn::ThreadShutdown::getNumRegistrations(), before);
    EXPECT_EQ (stops, 0) << "an owner's own destruction is not a shutdown";
}
} // namespace
