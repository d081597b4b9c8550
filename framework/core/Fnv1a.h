#pragma once

#include <cstdint>
#include <string_view>

namespace cmn
{
/** 32-bit FNV-1a hash of a text's bytes. Fixed integer ids (shadow ids, radio groups) are the
    hash of a fixed name, so they can be computed at compile time:
    `constexpr int id = (int) cmn::fnv1a ("bubble");`
*/
constexpr std::uint32_t fnv1a (std::string_view text) noexcept
{
    std::uint32_t hash = 0x811C9DC5u;
    for (const char c : text)
    {
        hash ^= static_cast<std::uint8_t> (c);
        hash *= 16777619u;
    }
    return hash;
}

/** The hash as the int id that caches and radio groups take. */
constexpr int fnv1aId (std::string_view text) noexcept
{
    return static_cast<int> (fnv1a (text));
}

} // namespace cmn
