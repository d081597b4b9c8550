// One round of a host's life with the plug-in, run in a process of its own so that a crash, a
// hang or an exit() ends only this round: load the module, create an instance, start it, then
// either delete it and unload the module, or exit() with the instance alive after a delay.
//
//   plugin_lifecycle_child vst3|vst2 <module> cycle
//   plugin_lifecycle_child vst3|vst2 <module> exit <milliseconds>
//
// Exit codes: 0 done; 2 the module did not load or create; 3 a thread of ours outlived the
// unload (cycle) or the module's shutdown (exit); a signal is a crash. Plain C++ on purpose,
// with the two plug-in interfaces declared by hand: nothing of the host may start threads.

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "support/ThreadNames.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <pluginterfaces/vst2.x/aeffectx.h>
#pragma GCC diagnostic pop

namespace
{
//==============================================================================
std::map<std::string, std::string> baseline;

/** Threads started since the baseline; with `oursOnly`, only those the plug-in names itself.
    JUCE's threads are detached: one that has left its run function may still be listed for a
    moment, so a thread counts only when it is still there after a short grace. */
int reportNewThreads (const char* when, bool oursOnly)
{
    static const std::set<std::string> ours { "ImagePrefetch", "analyzer", "MultiCPUChannel",
                                              "VersionCheker", "UrlLauncherReap" };
    std::map<std::string, std::string> left;
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        left.clear();
        for (const auto& [tid, name] : listThreadNames())
            if (baseline.count (tid) == 0 && (! oursOnly || ours.count (name) != 0))
                left[tid] = name;
        if (left.empty())
            return 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    for (const auto& [tid, name] : left)
        std::fprintf (stderr, "thread %s \"%s\" still running %s\n", tid.c_str(), name.c_str(), when);
    return (int) left.size();
}

} // namespace

//==============================================================================
// The VST3 interfaces this host calls (vtable order as the interface headers declare them),
// under the names those headers give them: UBSan's dynamic-type check matches a class across
// modules by its name, as a module built with the headers sees this host's objects. Outside
// the anonymous namespace: the compiler would take a polymorphic type declared there to have
// no implementation but ours, and call its pure functions.
namespace Steinberg
{
using tresult = std::int32_t;
using TUID = char[16];
constexpr tresult kResultOk = 0;
constexpr tresult kNoInterface = -1;

struct FUnknown
{
    virtual tresult queryInterface (const TUID iid, void** obj) = 0;
    virtual std::uint32_t addRef() = 0;
    virtual std::uint32_t release() = 0;
};

struct PClassInfo
{
    TUID cid;
    std::int32_t cardinality;
    char category[32];
    char name[64];
};

struct IPluginFactory : FUnknown
{
    virtual tresult getFactoryInfo (void* info) = 0;
    virtual std::int32_t countClasses() = 0;
    virtual tresult getClassInfo (std::int32_t index, PClassInfo* info) = 0;
    virtual tresult createInstance (const char* cid, const char* iid, void** obj) = 0;
};

namespace Vst
{
struct IComponent : FUnknown
{
    virtual tresult initialize (FUnknown* context) = 0;
    virtual tresult terminate() = 0;
    virtual tresult getControllerClassId (TUID classId) = 0;
    virtual tresult setIoMode (std::int32_t mode) = 0;
    virtual std::int32_t getBusCount (std::int32_t type, std::int32_t dir) = 0;
    virtual tresult getBusInfo (std::int32_t type, std::int32_t dir, std::int32_t index, void* bus) = 0;
    virtual tresult getRoutingInfo (void* in, void* out) = 0;
    virtual tresult activateBus (std::int32_t type, std::int32_t dir, std::int32_t index, std::uint8_t state) = 0;
    virtual tresult setActive (std::uint8_t state) = 0;
};

} // namespace Vst
} // namespace Steinberg

namespace
{
using namespace Steinberg;
using Steinberg::Vst::IComponent;

/** Big-endian words, as a non-COM platform lays out an interface id. */
struct Uid
{
    Uid (std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
    {
        const std::uint32_t words[] = { a, b, c, d };
        for (int i = 0; i < 16; ++i)
            bytes[i] = (char) (words[i / 4] >> (24 - 8 * (i % 4)));
    }
    char bytes[16];
};

const Uid componentIid { 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802 };

/** A host context that offers nothing, as a bare scanner's does. */
struct NoHost final : FUnknown
{
    tresult queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
};

/** Never destroyed: the module may still hold it while the process ends. */
NoHost& noHost()
{
    static auto* host = new NoHost();
    return *host;
}

struct Vst3Round
{
    void* module = nullptr;
    IComponent* component = nullptr;

    bool create (const char* path)
    {
        module = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return fail (dlerror());
        const auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (module))
            return fail ("no module entry");
        auto* factory = getFactory();
        if (factory == nullptr)
            return fail ("no factory");
        for (std::int32_t i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, "Audio Module Class") == 0)
                factory->createInstance (info.cid, componentIid.bytes, reinterpret_cast<void**> (&component));
        }
        factory->release();
        if (component == nullptr || component->initialize (&noHost()) != kResultOk)
            return fail ("no component");
        component->setActive (1);
        return true;
    }

    void destroy()
    {
        component->setActive (0);
        component->terminate();
        component->release();
        component = nullptr;
        if (const auto exitModule = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
            exitModule();
        dlclose (module);
    }

    static bool fail (const char* why)
    {
        std::fprintf (stderr, "VST3: %s\n", why);
        return false;
    }
};

//==============================================================================
VstIntPtr vst2HostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Vst2Round
{
    void* module = nullptr;
    AEffect* effect = nullptr;

    VstIntPtr call (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, nullptr, opt);
    }

    bool create (const char* path)
    {
        module = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return fail (dlerror());
        const auto main = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (module, "VSTPluginMain"));
        if (main == nullptr || (effect = main (vst2HostCallback)) == nullptr)
            return fail ("no effect");
        call (effOpen);
        call (effSetSampleRate, 0, 0, 48000.0f);
        call (effSetBlockSize, 0, 512);
        call (effMainsChanged, 0, 1);
        return true;
    }

    void destroy()
    {
        call (effMainsChanged, 0, 0);
        call (effClose);
        effect = nullptr;
        dlclose (module);
    }

    static bool fail (const char* why)
    {
        std::fprintf (stderr, "VST2: %s\n", why);
        return false;
    }
};

/** Registered before the module loads, so it runs after the module's own exit handlers. */
void checkAfterShutdown()
{
    if (reportNewThreads ("after exit()", true) > 0)
        _exit (3);
}

template <typename Round>
int run (const char* path, bool cycle, int exitAfterMs)
{
    Round round;
    if (! cycle)
        std::atexit (checkAfterShutdown);
    if (! round.create (path))
        return 2;
    if (! cycle)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (exitAfterMs));
        std::exit (0);
    }
    round.destroy();
    // The module may stay mapped (one with unique symbols cannot be unloaded); no thread of
    // its may run after the host let it go all the same.
    return reportNewThreads ("after unload", false) > 0 ? 3 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s vst3|vst2 <module> cycle | exit <ms>\n", argv[0]);
        return 64;
    }
    const bool vst3 = std::strcmp (argv[1], "vst3") == 0;
    const bool cycle = std::strcmp (argv[3], "cycle") == 0;
    const int exitAfterMs = argc > 4 ? std::atoi (argv[4]) : 0;
    baseline = listThreadNames();
    return vst3 ? run<Vst3Round> (argv[2], cycle, exitAfterMs) : run<Vst2Round> (argv[2], cycle, exitAfterMs);
}
