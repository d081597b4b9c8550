// The VST2 module's entry: JUCE's own (built under another name) with a host callback in front
// of the host's, which holds back parameter-change notices while a state the host supplied is
// restored (kvb::HostNoticeHold). Everything else reaches the host unchanged.

#include "plugin_base/processor/HostNoticeHold.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>

extern "C" AEffect* kgJuceVstPluginMain (audioMasterCallback audioMaster);

namespace
{
/** The host's callback. A process has one host; should a second callback come, its instances
    get it unfiltered. */
std::atomic<audioMasterCallback> hostCallback { nullptr };

VstIntPtr heldBackCallback (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    // Reached on the audio thread too: an atomic load and a compare, nothing more.
    if (opcode == audioMasterAutomate && kvb::HostNoticeHold::isHeld())
        return 0;
    return hostCallback.load (std::memory_order_acquire) (effect, opcode, index, value, ptr, opt);
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback audioMaster)
{
    if (audioMaster == nullptr)
        return nullptr;
    audioMasterCallback expected = nullptr;
    if (hostCallback.compare_exchange_strong (expected, audioMaster) || expected == audioMaster)
        return kgJuceVstPluginMain (heldBackCallback);
    return kgJuceVstPluginMain (audioMaster);
}
