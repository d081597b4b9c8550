#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace cmn
{
/** Keeps a weak reference to a process-wide instance and makes a new one when the last user let
    go. The instance is owned by the shared pointers handed out, never by the holder.

    Creation is serialised by a spin lock (JUCE's: a few tight attempts, then yielding).
*/
template <typename Type>
class WeakSingletonHolder
{
public:
    /** The live instance, or a new one from `create` (a callable returning std::shared_ptr<Type>). */
    template <typename Factory>
    std::shared_ptr<Type> getOrCreate (Factory&& create)
    {
        const juce::SpinLock::ScopedLockType lock (spinLock);
        if (auto existing = instance.lock())
            return existing;
        std::shared_ptr<Type> created = create();
        instance = created;
        return created;
    }

    std::shared_ptr<Type> getOrCreate()
    {
        return getOrCreate ([] { return std::make_shared<Type>(); });
    }

    /** The live instance, or null; never creates one. */
    std::shared_ptr<Type> getExisting()
    {
        const juce::SpinLock::ScopedLockType lock (spinLock);
        return instance.lock();
    }

private:
    juce::SpinLock spinLock;
    std::weak_ptr<Type> instance;
};

} // namespace cmn
