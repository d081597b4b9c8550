#include "framework/core/ThreadShutdown.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace cmn
{
namespace
{
/** The live registrations. Never destroyed: an owner that goes after the module's statics
    (a host that deletes instances from its own exit handler) still unregisters safely. */
struct Registry
{
    // Held while the stops run: an owner that unregisters meanwhile waits, so it is never
    // destroyed under a running stop. Recursive: a stop may destroy another registered object.
    std::recursive_mutex lock;
    std::vector<std::function<void()>*> registered;
    std::atomic<bool> begun { false };

    void stopAll()
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        begun.store (true);
        // A copy: a stop may unregister something.
        const auto stops = registered;
        for (auto* stop : stops)
            if (std::find (registered.begin(), registered.end(), stop) != registered.end())
                (*stop)();
    }
};

Registry& registry()
{
    static auto* r = new Registry();
    return *r;
}

/** Function-local statics are destroyed in the reverse order of their construction, at
    `exit()` and at the module's unload alike. This one touches, before it is complete, the
    lazily built statics that our workers reach (the string pool of `juce::Identifier`, the
    image format list behind `ImageFileFormat::loadFrom`), so they are complete first and
    destroyed after it: its destructor stops our threads while everything they use exists. */
struct Stopper
{
    Stopper()
    {
        registry();
        juce::StringPool::getGlobalPool();
        juce::MemoryInputStream nothing ("", 0, false);
        juce::ImageFileFormat::findImageFormatForStream (nothing);
    }

    ~Stopper() { registry().stopAll(); }
};

Registry& armedRegistry()
{
    static Stopper stopper;
    return registry();
}
} // namespace

ThreadShutdown::Registration::Registration (std::function<void()> stop) : stopThreads (std::move (stop))
{
    auto& r = armedRegistry();
    const std::lock_guard<std::recursive_mutex> guard (r.lock);
    if (r.begun.load())
        return;
    r.registered.push_back (&stopThreads);
    active = true;
}

ThreadShutdown::Registration::~Registration()
{
    if (! active)
        return;
    auto& r = registry();
    const std::lock_guard<std::recursive_mutex> guard (r.lock);
    r.registered.erase (std::remove (r.registered.begin(), r.registered.end(), &stopThreads), r.registered.end());
}

bool ThreadShutdown::hasBegun() noexcept
{
    return registry().begun.load();
}

int ThreadShutdown::getNumRegistrations()
{
    auto& r = registry();
    const std::lock_guard<std::recursive_mutex> guard (r.lock);
    return (int) r.registered.size();
}

void ThreadShutdown::begin()
{
    armedRegistry().stopAll();
}
} // namespace cmn
