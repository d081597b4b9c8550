#pragma once

// A plain VST2 host for the built plug-in: dlopen, VSTPluginMain, then only the dispatcher and
// the process callbacks of the returned effect, as a host without JUCE does it.

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <pluginterfaces/vst2.x/aeffectx.h>
#pragma GCC diagnostic pop

namespace plainvst2
{
inline VstTimeInfo hostTime {};

/** Answers what the plug-in asks of its host; it may be asked on the audio thread, so it
    allocates nothing. */
inline VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion: return 2400;
        case audioMasterGetTime: return (VstIntPtr) &hostTime;
        default:                 return 0;
    }
}

using PluginMain = AEffect* (*) (audioMasterCallback);

/** One loaded copy of the plug-in binary; effects created from it share it. */
struct Library
{
    Library()
    {
        handle = dlopen (KG_VST2_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            main = reinterpret_cast<PluginMain> (dlsym (handle, "VSTPluginMain"));
    }
    ~Library()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle = nullptr;
    PluginMain main = nullptr;
};

inline Library& library()
{
    static Library lib;
    return lib;
}

/** An effect opened and closed as a host does. */
struct Effect
{
    explicit Effect (audioMasterCallback callback = hostCallback)
    {
        if (library().main == nullptr)
            return;
        fx = library().main (callback);
        if (fx != nullptr)
            call (effOpen);
    }
    ~Effect()
    {
        if (fx != nullptr)
            call (effClose);
    }

    VstIntPtr call (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return fx->dispatcher (fx, opcode, index, value, ptr, opt);
    }

    std::string text (int opcode)
    {
        char buffer[256] = {};
        call (opcode, 0, 0, buffer);
        return buffer;
    }

    std::string paramText (int opcode, int index)
    {
        char buffer[256] = {};
        call (opcode, index, 0, buffer);
        return buffer;
    }

    VstIntPtr canDo (const char* what) { return call (effCanDo, 0, 0, const_cast<char*> (what)); }

    void start (double rate, int block)
    {
        call (effSetSampleRate, 0, 0, nullptr, (float) rate);
        call (effSetBlockSize, 0, block);
        call (effMainsChanged, 0, 1);
        call (effStartProcess);
    }

    void stop()
    {
        call (effStopProcess);
        call (effMainsChanged, 0, 0);
    }

    std::vector<char> chunk()
    {
        void* data = nullptr;
        const auto size = call (effGetChunk, 0, 0, &data);
        if (size <= 0 || data == nullptr)
            return {};
        const auto* bytes = static_cast<const char*> (data);
        return { bytes, bytes + size };
    }

    AEffect* fx = nullptr;
};

/** The host's audio thread: a 1 kHz tone of 0.3 peak through processReplacing, a 512-sample
    block (48 kHz, stereo) every 10 ms, until destroyed. The effect must be started. */
class ToneThread
{
public:
    explicit ToneThread (Effect& e) : effect (e), thread ([this] { run(); }) {}
    ~ToneThread()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        constexpr int block = 512;
        std::vector<float> in[2] { std::vector<float> (block), std::vector<float> (block) },
            out[2] { std::vector<float> (block), std::vector<float> (block) };
        float* ins[] { in[0].data(), in[1].data() };
        float* outs[] { out[0].data(), out[1].data() };
        long phase = 0;
        while (! stop)
        {
            for (int i = 0; i < block; ++i, ++phase)
                in[0][(size_t) i] = in[1][(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) phase / 48000.0);
            effect.fx->processReplacing (effect.fx, ins, outs, block);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    Effect& effect;
    std::atomic<bool> stop { false };
    std::thread thread; // last: runs once the rest is made
};
} // namespace plainvst2
