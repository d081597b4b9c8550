#pragma once

#include <bit>
#include <cstdint>

namespace kvb::wdft
{
/** Polynomial log2 of a positive float: exponent plus a cubic in the mantissa. */
inline float fastLog2 (float x) noexcept
{
    const auto bits = std::bit_cast<std::uint32_t> (x);
    const auto e = (float) ((int) ((bits >> 23) & 0xffu) - 127);
    const auto m = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u); // in [1, 2)
    return e + m * m * (0.16404256f * m - 1.0988653f) + (3.148298f * m - 2.2134752f);
}

inline float fastLog (float x) noexcept { return fastLog2 (x) * 0.6931472f; }

/** Polynomial 2^y; y is kept inside the range of normal floats (a NaN counts as
    the bottom of it, so the integer conversion below is always defined). */
inline float fastPow2 (float y) noexcept
{
    y = ! (y > -126.0f) ? -126.0f : (y > 126.0f ? 126.0f : y);
    const auto truncated = (int) y;
    const auto i = (y < 0.0f && (float) truncated != y) ? truncated - 1 : truncated;
    const auto f = y - (float) i;
    const auto mantissa = 1.0f + 0.6931472f * f + f * f * (0.22741129f + 0.07944154f * f);
    return mantissa * std::bit_cast<float> ((std::uint32_t) (i + 127) << 23);
}

inline float fastExp (float x) noexcept { return fastPow2 (x * 1.442695f); }

/** Wright omega function w (w + ln w = x): a piecewise first guess refined by one
    Newton step on w = exp (x - w). */
inline float fastOmega (float x) noexcept
{
    constexpr float x1 = -3.3414595f;
    constexpr float x2 = 8.0f;
    float w0;
    if (x < x1)
        w0 = 0.0f;
    else if (x < x2)
        w0 = 0.6313183f + 0.36319527f * x + x * x * (0.047759313f - 0.0013142931f * x);
    else
        w0 = x - fastLog (x);
    return w0 - (w0 - fastExp (x - w0)) / (w0 + 1.0f);
}
} // namespace kvb::wdft
