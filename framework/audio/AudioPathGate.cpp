#include "framework/audio/AudioPathGate.h"

#include "plugin_base/dsp/SpinLock.h"

namespace cmn
{
bool AudioPathGate::tryEnterBlock() noexcept
{
    return kvb::tryLockFlag (flag);
}

void AudioPathGate::leaveBlock() noexcept
{
    kvb::unlockFlag (flag);
}

void AudioPathGate::close() noexcept
{
    const auto self = std::this_thread::get_id();
    // Only this thread can have stored its own id, so a match is never stale.
    if (closer.load (std::memory_order_relaxed) == self)
    {
        ++depth;
        return;
    }
    kvb::lockFlag (flag);
    closer.store (self, std::memory_order_relaxed);
    depth = 1;
}

void AudioPathGate::open() noexcept
{
    if (--depth > 0)
        return;
    closer.store (std::thread::id(), std::memory_order_relaxed);
    kvb::unlockFlag (flag);
}

} // namespace cmn
