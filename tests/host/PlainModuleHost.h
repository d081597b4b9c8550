/*
 * Loads a built plug-in with dlopen and drives it through interfaces declared here by vtable
 * order, both for a VST3 module (factory, component, edit controller, connection points) and for a
 * VST2 effect (VSTPluginMain and its dispatcher). enterModule opens a VST3 module and returns its
 * factory, createAudioModule takes the first audio module class from it, and leaveModule undoes
 * enterModule. Vst3Round and Vst3Connected chain these calls and hold the module and its objects
 * between create and destroy. Every VST3 object is initialised with the one NoHost context, and
 * BytesStream carries a state in or out. Each round is created before it is destroyed, and its
 * objects are released before the module is closed.
 */
#pragma once

// Loads a built plug-in module as a bare host does, with the two plug-in interfaces declared by
// hand: plain C++, nothing of JUCE, no thread of its own. For the test hosts that run as child
// processes, where a crash, a hang or an exit() must end only that child.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <pluginterfaces/vst2.x/aeffectx.h>
#pragma GCC diagnostic pop

// The VST3 interfaces this host calls (vtable order as the interface headers declare them),
// under the names those headers give them: UBSan's dynamic-type check matches a class across
// modules by its name, as a module built with the headers sees this host's objects. Never in
// an anonymous namespace: the compiler would take a polymorphic type declared there to have
// no implementation but ours, and call its pure functions.
namespace Steinberg
{
using tresult = std::int32_t;
using TUID = char[16];
// These are the result codes the host's own objects return; every check in this file treats
// kResultOk as success and any other value as failure.
constexpr tresult kResultOk = 0;
constexpr tresult kNoInterface = -1;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;

// Member order fixes the vtable slots, so queryInterface, addRef and release must stay first, in
// this order, in every interface below.
struct FUnknown
{
    virtual tresult queryInterface (const TUID iid, void** obj) = 0;
    virtual std::uint32_t addRef() = 0;
    virtual std::uint32_t release() = 0;
};

// getClassInfo fills this in by offset, so field order and sizes must stay as they are; category
// is a fixed buffer that createAudioModule compares as a C string.
struct PClassInfo
{
    TUID cid;
    std::int32_t cardinality;
    char category[32];
    char name[64];
};

struct IBStream : FUnknown
{
    // The modes count from the start, from the current position and from the end; seek rejects any
    // other value.
    enum { kIBSeekSet = 0, kIBSeekCur, kIBSeekEnd };
    virtual tresult read (void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) = 0;
    virtual tresult write (void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) = 0;
    virtual tresult seek (std::int64_t pos, std::int32_t mode, std::int64_t* result) = 0;
    virtual tresult tell (std::int64_t* pos) = 0;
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
// Slots are declared up to getState, and a call lands on the module's function at the same vtable
// position, so none may be reordered; void* parameters stand for structures this host never reads.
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
    virtual tresult setState (IBStream* state) = 0;
    virtual tresult getState (IBStream* state) = 0;
};

struct ProcessSetup
{
    std::int32_t processMode;
    std::int32_t symbolicSampleSize;
    std::int32_t maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers
{
    std::int32_t numChannels;
    std::uint64_t silenceFlags;
    union
    {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

struct IParamValueQueue : FUnknown
{
    virtual std::uint32_t getParameterId() = 0;
    virtual std::int32_t getPointCount() = 0;
    virtual tresult getPoint (std::int32_t index, std::int32_t& sampleOffset, double& value) = 0;
    virtual tresult addPoint (std::int32_t sampleOffset, double value, std::int32_t& index) = 0;
};

struct IParameterChanges : FUnknown
{
    virtual std::int32_t getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData (std::int32_t index) = 0;
    virtual IParamValueQueue* addParameterData (const std::uint32_t& id, std::int32_t& index) = 0;
};

// The default initialisers make a fresh ProcessData pass no buffers, no parameter changes and no
// events until the caller sets them.
struct ProcessData
{
    std::int32_t processMode = 0;
    std::int32_t symbolicSampleSize = 0;
    std::int32_t numSamples = 0;
    std::int32_t numInputs = 0;
    std::int32_t numOutputs = 0;
    AudioBusBuffers* inputs = nullptr;
    AudioBusBuffers* outputs = nullptr;
    IParameterChanges* inputParameterChanges = nullptr;
    IParameterChanges* outputParameterChanges = nullptr;
    void* inputEvents = nullptr;
    void* outputEvents = nullptr;
    void* processContext = nullptr;
};

struct IAudioProcessor : FUnknown
{
    virtual tresult setBusArrangements (std::uint64_t* inputs, std::int32_t numIns, std::uint64_t* outputs, std::int32_t numOuts) = 0;
    virtual tresult getBusArrangement (std::int32_t dir, std::int32_t index, std::uint64_t& arrangement) = 0;
    virtual tresult canProcessSampleSize (std::int32_t symbolicSampleSize) = 0;
    virtual std::uint32_t getLatencySamples() = 0;
    virtual tresult setupProcessing (ProcessSetup& setup) = 0;
    virtual tresult setProcessing (std::uint8_t state) = 0;
    virtual tresult process (ProcessData& data) = 0;
    virtual std::uint32_t getTailSamples() = 0;
};

using TChar = char16_t;
using String128 = TChar[128];
using ParamID = std::uint32_t;
using ParamValue = double;

// The three String128 fields are char16_t arrays of 128 units each, filled in place by
// getParameterInfo.
struct ParameterInfo
{
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    std::int32_t stepCount;
    ParamValue defaultNormalizedValue;
    std::int32_t unitId;
    std::int32_t flags;
};

struct IEditController : FUnknown
{
    virtual tresult initialize (FUnknown* context) = 0;
    virtual tresult terminate() = 0;
    virtual tresult setComponentState (void* state) = 0;
    virtual tresult setState (void* state) = 0;
    virtual tresult getState (void* state) = 0;
    virtual std::int32_t getParameterCount() = 0;
    virtual tresult getParameterInfo (std::int32_t paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue (ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString (ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain (ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized (ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized (ParamID id) = 0;
    virtual tresult setParamNormalized (ParamID id, ParamValue value) = 0;
};

struct ProgramListInfo
{
    std::int32_t id;
    String128 name;
    std::int32_t programCount;
};

/** Only the calls before getProgramName. */
struct IUnitInfo : FUnknown
{
    virtual std::int32_t getUnitCount() = 0;
    virtual tresult getUnitInfo (std::int32_t unitIndex, void* info) = 0;
    virtual std::int32_t getProgramListCount() = 0;
    virtual tresult getProgramListInfo (std::int32_t listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName (std::int32_t listId, std::int32_t programIndex, String128 name) = 0;
};

// Vst3Connected::create calls connect on both points and destroy calls disconnect on both.
struct IConnectionPoint : FUnknown
{
    virtual tresult connect (IConnectionPoint* other) = 0;
    virtual tresult disconnect (IConnectionPoint* other) = 0;
    virtual tresult notify (void* message) = 0;
};

} // namespace Vst
} // namespace Steinberg

namespace plainmodule
{
using namespace Steinberg;
using Steinberg::Vst::IComponent;

/** Big-endian words, as a non-COM platform lays out an interface id. */
struct Uid
{
    // Byte i takes word i / 4 shifted right by 24, 16, 8 and then 0 bits as i % 4 runs from 0 to
    // 3, and the char cast keeps the low eight bits. For example, Uid (0x01020304, …) stores bytes
    // 0x01, 0x02, 0x03, 0x04 first.
    Uid (std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
    {
        const std::uint32_t words[] = { a, b, c, d };
        for (int i = 0; i < 16; ++i)
            bytes[i] = (char) (words[i / 4] >> (24 - 8 * (i % 4)));
    }
    // These are sixteen bytes with no terminator, compared by memcmp against a TUID and passed
    // where createInstance and queryInterface take an id.
    char bytes[16];
};

// As inline variables, each id is built once at static initialisation and shared by every
// translation unit that includes this header.
inline const Uid unknownIid { 0x00000000, 0x00000000, 0xC0000000, 0x00000046 };
inline const Uid streamIid { 0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B };
inline const Uid componentIid { 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802 };
inline const Uid audioProcessorIid { 0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D };
inline const Uid parameterChangesIid { 0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D };
inline const Uid paramValueQueueIid { 0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA };
inline const Uid editControllerIid { 0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E };
inline const Uid unitInfoIid { 0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1 };
inline const Uid connectionPointIid { 0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1 };

/** A host context that offers nothing, as a bare scanner's does. */
struct NoHost final : FUnknown
{
    // Whatever id is asked for, obj is set to null and kNoInterface is returned, so the module
    // finds no host interface.
    tresult queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The counts stay fixed at 1 and nothing is ever freed, since the one instance lives until the
    // process ends.
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
};

/** Never destroyed: the module may still hold it while the process ends. */
inline NoHost& noHost()
{
    // The local static is initialised once, on the first call, with concurrent first calls waiting
    // as C++11 requires. The heap object is never deleted, so no destructor runs at exit.
    static auto* host = new NoHost();
    return *host;
}

/** A host's stream over bytes it holds, for a state the component reads (setState) or writes
    (getState). Owned by the host: the counted references only keep the component's own
    bookkeeping honest. */
struct BytesStream final : IBStream
{
    // bytes holds the whole state, and position is the cursor that read, write and seek share.
    // Each of them leaves position between 0 and bytes.size().
    std::string bytes;
    std::int64_t position = 0;

    tresult queryInterface (const TUID iid, void** obj) override
    {
        // Only the stream id and the base id are answered, and the caller gets an added reference,
        // as the counting rules ask.
        if (std::memcmp (iid, streamIid.bytes, 16) == 0 || std::memcmp (iid, unknownIid.bytes, 16) == 0)
        {
            *obj = this;
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // These only count: release never deletes, even at zero, because the host owns the object.
    std::uint32_t addRef() override { return ++references; }
    std::uint32_t release() override { return --references; }

    tresult read (void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;
        // For example, with 10 bytes held and position 8, a request for 5 copies n = 2 and leaves
        // position at 10. At the end n is 0 and kResultOk is still returned, so the caller sees
        // the end of the data only through numBytesRead.
        const auto n = (std::int32_t) std::min<std::int64_t> (numBytes, (std::int64_t) bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult write (void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;
        // For example, with 4 bytes held and position 2, writing 5 first grows the string to 7 and
        // then overwrites bytes 2 to 6. A write that falls inside the data leaves the bytes after
        // it in place.
        if ((size_t) position + (size_t) numBytes > bytes.size())
            bytes.resize ((size_t) position + (size_t) numBytes);
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult seek (std::int64_t pos, std::int32_t mode, std::int64_t* result) override
    {
        // base is worked out before the mode check; an out-of-range mode falls to the size branch,
        // but the next line rejects it.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (std::int64_t) bytes.size();
        if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0)
            return kInvalidArgument;
        // For example, with 10 bytes, seek (-3, kIBSeekEnd) lands at 7 and seek (20, kIBSeekSet)
        // is clamped to 10. seek (-11, kIBSeekEnd) is rejected and leaves position unchanged.
        position = std::min<std::int64_t> (base + pos, (std::int64_t) bytes.size());
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult tell (std::int64_t* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }

private:
    // The count starts at 1, for the host's own hold on the stream.
    std::uint32_t references = 1;
};

/** Opens and enters a VST3 module; its factory, or none (with `why` set) when that fails. The
    module stays open in `module` either way. */
inline IPluginFactory* enterModule (const char* path, void*& module, const char*& why)
{
    // RTLD_NOW resolves every undefined symbol at load, so a missing one fails here with dlerror
    // text. RTLD_LOCAL keeps the module's symbols from resolving references in modules loaded
    // later.
    module = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        why = dlerror();
        return nullptr;
    }
    const auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));
    // ModuleEntry gets the dlopen handle and must return true before the factory is asked for; any
    // of the three failures gives the same message.
    if (entry == nullptr || getFactory == nullptr || ! entry (module))
    {
        why = "no module entry";
        return nullptr;
    }
    auto* factory = getFactory();
    // why is cleared on success, so a caller may test either the result or why.
    why = factory == nullptr ? "no factory" : nullptr;
    return factory;
}

/** The factory's first audio module class, created (not yet initialised); none without one. */
inline IComponent* createAudioModule (IPluginFactory& factory)
{
    IComponent* component = nullptr;
    // The condition rereads countClasses on every pass and stops once a createInstance fills
    // component. If creating one audio class fails, the search goes on to the next.
    for (std::int32_t i = 0; i < factory.countClasses() && component == nullptr; ++i)
    {
        // info is zeroed so that a failed getClassInfo leaves an empty category, which never
        // matches.
        PClassInfo info {};
        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, "Audio Module Class") == 0)
            factory.createInstance (info.cid, componentIid.bytes, reinterpret_cast<void**> (&component));
    }
    return component;
}

/** Leaves and closes a module that enterModule opened. */
inline void leaveModule (void* module)
{
    // ModuleExit is optional: it is called when exported, and the handle is closed either way.
    if (const auto exitModule = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
        exitModule();
    dlclose (module);
}

// Holds one VST3 component, loaded, initialised and active, from create to destroy. destroy uses
// component and module without checks, so call it only after create returned true.
struct Vst3Round
{
    void* module = nullptr;
    IComponent* component = nullptr;

    bool create (const char* path)
    {
        const char* why = nullptr;
        auto* factory = enterModule (path, module, why);
        if (factory == nullptr)
            return fail (why);
        component = createAudioModule (*factory);
        // The factory is not needed once the component is made, so its reference is dropped here,
        // before the failure return below.
        factory->release();
        // initialize gets the empty host context; setActive's result is not checked.
        if (component == nullptr || component->initialize (&noHost()) != kResultOk)
            return fail ("no component");
        component->setActive (1);
        return true;
    }

    void destroy()
    {
        // The steps run in reverse of create: deactivate, terminate, release, and only then close
        // the module that made the component.
        component->setActive (0);
        component->terminate();
        component->release();
        component = nullptr;
        leaveModule (module);
    }

    // Logs with a VST3 prefix and returns false, so create can return it directly.
    static bool fail (const char* why)
    {
        std::fprintf (stderr, "VST3: %s\n", why);
        return false;
    }
};

/** A component and its edit controller, connected, as a host sets them up before it hands them
    parameter texts or a saved state. */
struct Vst3Connected
{
    void* module = nullptr;
    IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;

    bool create (const char* path)
    {
        const char* why = nullptr;
        // Failures in this create return false without logging. They leave whatever was made in
        // the members, for destroy to take apart.
        auto* factory = enterModule (path, module, why);
        if (factory == nullptr)
            return false;
        component = createAudioModule (*factory);
        // The class id starts zero-filled and is filled by getControllerClassId. A controller is
        // created only when the component has initialised and named one.
        TUID controllerId {};
        if (component != nullptr && component->initialize (&noHost()) == kResultOk
            && component->getControllerClassId (controllerId) == kResultOk)
            factory->createInstance (controllerId, editControllerIid.bytes, reinterpret_cast<void**> (&controller));
        factory->release();
        if (controller == nullptr || controller->initialize (&noHost()) != kResultOk)
            return false;

        // Each side is asked for its connection point; the references queryInterface adds here are
        // the ones destroy releases.
        component->queryInterface (connectionPointIid.bytes, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (connectionPointIid.bytes, reinterpret_cast<void**> (&controllerPoint));
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return false;
        // Both directions are connected, component first, so each side can send messages to the
        // other.
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        return true;
    }

    /** Disconnects, terminates and releases what was made, and unloads the module; any part
        missing is passed over, and a second call does nothing. */
    void destroy()
    {
        // The points are disconnected only when both exist, because create connects them only in
        // that case.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        // std::exchange nulls each member before its release, so a repeated destroy, or the
        // destructor after an explicit call, finds nothing left to free.
        for (auto** point : { &componentPoint, &controllerPoint })
            if (*point != nullptr)
                std::exchange (*point, nullptr)->release();
        // The controller is torn down before the component, the reverse of their creation. The
        // module is unloaded last, after every object made from it is released.
        if (controller != nullptr)
        {
            controller->terminate();
            std::exchange (controller, nullptr)->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            std::exchange (component, nullptr)->release();
        }
        if (module != nullptr)
            leaveModule (std::exchange (module, nullptr));
    }

    // destroy runs on destruction, so a create that failed halfway still frees what it made.
    ~Vst3Connected() { destroy(); }
};

//==============================================================================
inline VstIntPtr vst2HostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    // Only the version query is answered, with 2400; every other opcode gets 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Holds one VST2 effect from VSTPluginMain, opened and switched on from create to destroy. destroy
// dispatches without checks, so call it only after create returned true.
struct Vst2Round
{
    void* module = nullptr;
    AEffect* effect = nullptr;

    VstIntPtr call (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, float opt = 0.0f)
    {
        // ptr is always null here, so only opcodes that take no pointer can go through call.
        return effect->dispatcher (effect, opcode, index, value, nullptr, opt);
    }

    bool create (const char* path)
    {
        module = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return fail (dlerror());
        const auto main = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (module, "VSTPluginMain"));
        // effect is assigned inside the condition, so a null effect gets the same message as a
        // missing symbol.
        if (main == nullptr || (effect = main (vst2HostCallback)) == nullptr)
            return fail ("no effect");
        // The effect is opened first, then given sample rate 48000 (through opt) and block size
        // 512 (through value). Mains go on last, so the effect is switched on with both already
        // set.
        call (effOpen);
        call (effSetSampleRate, 0, 0, 48000.0f);
        call (effSetBlockSize, 0, 512);
        call (effMainsChanged, 0, 1);
        return true;
    }

    void destroy()
    {
        // Mains go off before close, the reverse of create. effect is nulled before the module is
        // closed, because its dispatcher lives in the module's code.
        call (effMainsChanged, 0, 0);
        call (effClose);
        effect = nullptr;
        dlclose (module);
    }

    // Logs with a VST2 prefix and returns false, so create can return it directly.
    static bool fail (const char* why)
    {
        std::fprintf (stderr, "VST2: %s\n", why);
        return false;
    }
};

} // namespace plainmodule
