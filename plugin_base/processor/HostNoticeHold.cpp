/*
 * One process-wide atomic counts live scopes; notices stay held until the last nested or
 * overlapping scope ends.
 */
#include "plugin_base/processor/HostNoticeHold.h"

#include <atomic>

namespace kvb
{
namespace
{
std::atomic<int> holds { 0 };
}

HostNoticeHold::Scope::Scope() noexcept { holds.fetch_add (1, std::memory_order_acq_rel); }

HostNoticeHold::Scope::~Scope() { holds.fetch_sub (1, std::memory_order_acq_rel); }

bool HostNoticeHold::isHeld() noexcept
{
    return holds.load (std::memory_order_acquire) > 0;
}
} // namespace kvb
