#pragma once

namespace cmn
{

/** A block whose channels may be processed in parallel by the ChannelRenderer.

    renderChannel() may be called for two channels at once from different threads,
    so an implementation touches only the state of the channel it is given.
    Ownership never passes through this interface, hence the protected destructor.
*/
class IChannelRenderer
{
public:
    /** How many channel jobs a buffer is split into. */
    virtual int getNumChannels() = 0;

    /** Processes one channel; the renderer passes the same pointer as input and output. */
    virtual void renderChannel (int channel, const float* input, float* output, int numSamples) = 0;

protected:
    ~IChannelRenderer() = default;
};

} // namespace cmn
