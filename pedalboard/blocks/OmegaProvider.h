#pragma once

#include "plugin_base/wdft/FastMath.h"

namespace gsc
{
/** Wright omega approximation used by the diode roots of our circuit models. */
struct OmegaProvider
{
    static float omega (float x) noexcept { return kvb::wdft::fastOmega (x); }
};
} // namespace gsc
