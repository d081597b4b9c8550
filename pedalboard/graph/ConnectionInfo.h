#pragma once

namespace gsc
{

class EffectBase;

/** One directed edge of the effect graph: from an output port of source to an
    input port of destination. Stored only in the source's list for its port. */
struct ConnectionInfo
{
    EffectBase* source = nullptr;
    int sourcePort = 0;
    EffectBase* destination = nullptr;
    int destinationPort = 0;

    bool operator== (const ConnectionInfo&) const = default;
};

} // namespace gsc
