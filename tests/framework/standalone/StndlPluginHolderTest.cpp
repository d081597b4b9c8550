/*
 * Tests the standalone plugin holder. CallbackMaxSizeEnforcer splits device callbacks into blocks
 * no longer than the device's announced buffer size. Other tests check how the holder opens
 * devices for a channel configuration, how it publishes its device manager to the adapter, how it
 * saves and restores processor state through a PropertySet, and how it runs against a private JACK
 * server. The fixture captures the global wrapper type and the adapter's wrapper type when it is
 * constructed, and TearDown restores them and clears deviceTypeHook. useFakeDevices installs a
 * hook that registers only FakeAudioDeviceType, so holder tests do not depend on the machine's
 * sound hardware.
 */
#include "framework/core/IAppAdapter.h"
#include "framework/audio/PluginProcessor.h"
#include "framework/standalone/StndlPluginHolder.h"
#include "support/AllocationCounter.h"
#include "support/FakeAudioDeviceType.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using cmn::StndlPluginHolder;

namespace
{
/** Records the block lengths and first output pointers it is called with, without allocating. */
struct RecordingCallback : juce::AudioIODeviceCallback
{
    // Fixed arrays keep recording free of allocation. calls keeps counting past capacity, while
    // lengths and pointers beyond it are dropped.
    static constexpr int capacity = 16;
    std::array<int, capacity> lengths {};
    std::array<float*, capacity> firstOutputs {};
    int calls = 0;

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        if (calls < capacity)
        {
            lengths[(size_t) calls] = numSamples;
            // The first output pointer shows how far into the caller's buffer each sub-call
            // starts.
            firstOutputs[(size_t) calls] = numOutputs > 0 ? outputs[0] : nullptr;
        }
        ++calls;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

/** A holder turns the process into the standalone wrapper; each test puts that back. */
struct StndlPluginHolderTest : ::testing::Test
{
    // These values are captured at fixture construction, before any holder in the test body
    // changes them.
    const juce::AudioProcessor::WrapperType wrapperBefore = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    const int adapterWrapperBefore = cmn::IAppAdapter::getInstance()->wrapperType;
    FakeDeviceOptions deviceOptions;

    void TearDown() override
    {
        // Clearing the hook means a later test's holder sees fake devices only if that test asks
        // for them.
        StndlPluginHolder::deviceTypeHook = nullptr;
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapperBefore;
        cmn::IAppAdapter::getInstance()->wrapperType = adapterWrapperBefore;
    }

    void useFakeDevices()
    {
        StndlPluginHolder::deviceTypeHook = [] (juce::AudioDeviceManager& devices)
        {
            // Added before the manager makes the system's types, so it is the only one.
            devices.addAudioDeviceType (std::make_unique<FakeAudioDeviceType>());
        };
    }

    static std::unique_ptr<StndlPluginHolder> makeHolder (juce::PropertySet* settings,
                                                          juce::Array<StndlPluginHolder::PluginInOuts> channels = {})
    {
        return std::make_unique<StndlPluginHolder> (settings, false, juce::String(), nullptr, channels);
    }
};
} // namespace

TEST_F (StndlPluginHolderTest, LimiterSplitsCallbacksIntoTheAnnouncedBufferSize)
{
    struct Case
    {
        int announced, frames;
        std::vector<int> expected;
    };
    // With 512 announced, 1000 frames give a full block of 512 and a remainder of 488, an exact
    // multiple gives one call, and zero frames give no call. An announced size of 0 or below
    // passes the block through whole.
    const Case cases[] = {
        { 512, 1000, { 512, 488 } },
        { 512, 512, { 512 } },
        { 512, 0, {} },
        { 0, 1000, { 1000 } }, // a device announcing no size is passed through whole
        { -1, 64, { 64 } },
    };
    for (const auto& c : cases)
    {
        RecordingCallback owner;
        StndlPluginHolder::CallbackMaxSizeEnforcer limiter (owner);
        FakeAudioIODevice device ("Fake Device", "Fake", deviceOptions);
        // The size is set before audioDeviceAboutToStart, where the limiter reads it.
        device.bufferSize = c.announced;
        device.inputs.setRange (0, 2, true);
        device.outputs.setRange (0, 2, true);
        limiter.audioDeviceAboutToStart (&device);

        // 1024 samples per channel covers the largest frame count of 1000.
        std::vector<float> left (1024), right (1024), inLeft (1024), inRight (1024);
        float* outs[] = { left.data(), right.data() };
        const float* ins[] = { inLeft.data(), inRight.data() };
        limiter.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, c.frames, {});

        ASSERT_EQ (owner.calls, (int) c.expected.size()) << c.announced << " / " << c.frames;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (owner.lengths[i], c.expected[i]);
            // Each sub-call's output starts i times the announced size into the buffer; with 512,
            // the second call starts at left.data() + 512. A pass-through call starts at offset 0.
            EXPECT_EQ (owner.firstOutputs[i], left.data() + (c.announced > 0 ? (int) i * c.announced : 0));
        }
    }
}

TEST_F (StndlPluginHolderTest, LimiterCallbackAllocatesNothing)
{
    RecordingCallback owner;
    StndlPluginHolder::CallbackMaxSizeEnforcer limiter (owner);
    FakeAudioIODevice device ("Fake Device", "Fake", deviceOptions);
    // 1000 frames in blocks of 64 give 15 full blocks (960 samples) plus one of 40, so 16 calls,
    // exactly the recorder's capacity.
    device.bufferSize = 64;
    device.inputs.setRange (0, 2, true);
    device.outputs.setRange (0, 2, true);
    limiter.audioDeviceAboutToStart (&device);

    // A single buffer serves as four 1000-sample channels at offsets 0, 1000, 2000 and 3000.
    std::vector<float> buffer (4 * 1000);
    float* outs[] = { buffer.data(), buffer.data() + 1000 };
    const float* ins[] = { buffer.data() + 2000, buffer.data() + 3000 };
    // Counting starts after the buffers and the limiter are set up, so only allocations made
    // inside the callback are counted.
    allocation_counter::ScopedCount count;
    limiter.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 1000, {});
    EXPECT_EQ (count.count(), 0u);
    EXPECT_EQ (owner.calls, 16);
}

TEST_F (StndlPluginHolderTest, ChannelConfigurationWithoutInputsOpensNoInput)
{
    useFakeDevices();
    {
        juce::Array<StndlPluginHolder::PluginInOuts> outputsOnly;
        // The configuration { 0, 2 } means no inputs and two outputs.
        outputsOnly.add ({ 0, 2 });
        auto holder = makeHolder (nullptr, outputsOnly);
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    }
    // A second holder without any configuration opens two inputs, unlike the outputs-only case
    // above.
    auto holder = makeHolder (nullptr);
    ASSERT_NE (holder->deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 2)
        << "without a configuration the processor's stereo input bus is opened";
}

TEST_F (StndlPluginHolderTest, PublishesItsDevicesBeforeTheProcessorsMidiManagerLooks)
{
    useFakeDevices();
    {
        auto holder = makeHolder (nullptr);
        // The adapter points at the holder's manager while the holder lives; it is null again once
        // the inner scope destroys the holder.
        EXPECT_EQ (cmn::IAppAdapter::getInstance()->standaloneDeviceManager, &holder->deviceManager);
        auto* processor = dynamic_cast<cmn::PluginProcessor*> (holder->processor.get());
        ASSERT_NE (processor, nullptr);
        // The processor's MIDI manager follows the holder's manager, which needs the manager to be
        // published before the processor looks for it.
        EXPECT_EQ (processor->getMidiDeviceManager().getFollowedDeviceManager(), &holder->deviceManager);
        EXPECT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    }
    EXPECT_EQ (cmn::IAppAdapter::getInstance()->standaloneDeviceManager, nullptr);
}

TEST_F (StndlPluginHolderTest, FilterStateCarriesTheProcessorStateToTheNextRun)
{
    useFakeDevices();
    juce::PropertySet settings;
    float changedValue = 0.0f;
    juce::String parameterId;
    {
        auto holder = makeHolder (&settings);
        juce::RangedAudioParameter* parameter = nullptr;
        for (auto* p : holder->processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == "dry_wet")
                parameter = ranged;
        ASSERT_NE (parameter, nullptr);
        parameterId = parameter->paramID;
        // The chosen value is far from the default, so a processor that merely reset to its
        // default cannot pass as restored.
        changedValue = parameter->getDefaultValue() > 0.5f ? 0.125f : 0.875f;
        parameter->setValueNotifyingHost (changedValue);
        // The value is read back so that the comparison uses what the parameter actually holds.
        changedValue = parameter->getValue();
    }
    // Destroying the holder at the end of the scope wrote filterState and audioSetup into the
    // settings.
    const auto text = settings.getValue ("filterState");
    ASSERT_TRUE (text.isNotEmpty());
    // Base64 text is padded to a length that is a multiple of four.
    EXPECT_EQ (text.length() % 4, 0);
    EXPECT_TRUE (text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="))
        << "RFC 4648 alphabet";
    EXPECT_TRUE (settings.containsKey ("audioSetup"));

    // A second holder built on the same settings must restore the saved parameter value.
    auto holder = makeHolder (&settings);
    for (auto* p : holder->processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == parameterId)
            EXPECT_FLOAT_EQ (ranged->getValue(), changedValue);
}

TEST_F (StndlPluginHolderTest, DamagedFilterStateLeavesTheInitialState)
{
    useFakeDevices();
    juce::PropertySet settings;
    // The state text is unreadable and the setup has a foreign root element; the holder must still
    // build a processor and open default devices.
    settings.setValue ("filterState", "@@not base64@@");
    settings.setValue ("audioSetup", "<OTHER/>");
    auto holder = makeHolder (&settings);
    EXPECT_NE (holder->processor, nullptr);
    EXPECT_NE (holder->deviceManager.getCurrentAudioDevice(), nullptr) << "a foreign setup opens the defaults";
}

TEST_F (StndlPluginHolderTest, JackDeviceTypeOpensAndTheProcessorGetsBlocks)
{
    // A private JACK server on the dummy back end: no sound card needed.
    const auto serverName = "kg_test_" + juce::String ((int) getpid()) + "_"
                            + juce::String (juce::Random::getSystemRandom().nextInt (1000000));
    // The earlier value is restored on every way out of the test, including both skips.
    const auto previousServer = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {});
    const auto restoreServer = [previousServer]
    {
        if (previousServer.isEmpty())
            unsetenv ("JACK_DEFAULT_SERVER");
        else
            setenv ("JACK_DEFAULT_SERVER", previousServer.toRawUTF8(), 1);
    };
    // JACK clients that the holder opens connect to the server named here.
    setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
    /** The server, stopped with SIGTERM and waited for: killed outright, jackd leaves its entry
        in JACK's shared registry, and eight such entries stop every later server on the machine. */
    struct JackServer
    {
        pid_t pid = -1;
        bool start (const juce::String& name)
        {
            // The server runs without realtime, under the unique name, on the dummy driver at
            // 48000 Hz with 512-sample periods; the rate is checked below.
            const char* argv[] = { "jackd", "--no-realtime", "-n", name.toRawUTF8(), "-d", "dummy", "-r", "48000", "-p", "512", nullptr };
            return posix_spawnp (&pid, "jackd", nullptr, nullptr, const_cast<char* const*> (argv), environ) == 0;
        }
        // With WNOHANG, waitpid returns 0 while the child still runs.
        bool isRunning() const { return pid > 0 && waitpid (pid, nullptr, WNOHANG) == 0; }
        void stop()
        {
            if (pid <= 0)
                return;
            kill (pid, SIGTERM);
            // The server gets up to 100 polls 50 ms apart, about five seconds, to exit before
            // SIGKILL.
            for (int i = 0; i < 100 && waitpid (pid, nullptr, WNOHANG) == 0; ++i)
                juce::Thread::sleep (50);
            // Signal 0 only tests whether the process still exists.
            if (kill (pid, 0) == 0)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
            pid = -1;
        }
        // The destructor stops the server on any exit, including a failed ASSERT.
        ~JackServer() { stop(); }
    } jackd;
    if (! jackd.start (serverName))
    {
        restoreServer();
        // The environment is restored first, because GTEST_SKIP returns from the test.
        GTEST_SKIP() << "jackd could not be started (Debian package jackd2 missing?)";
    }

    auto holder = makeHolder (nullptr);
    auto& devices = holder->deviceManager;
    juce::AudioIODeviceType* jack = nullptr;
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            jack = type;
    ASSERT_NE (jack, nullptr) << "built without JACK";

    bool serverUp = false;
    // The test scans up to 50 times, 100 ms apart, and stops early if jackd has exited.
    for (int attempt = 0; attempt < 50 && ! serverUp && jackd.isRunning(); ++attempt)
    {
        jack->scanForDevices();
        serverUp = ! jack->getDeviceNames (false).isEmpty();
        if (! serverUp)
            juce::Thread::sleep (100);
    }
    if (! serverUp)
    {
        jackd.stop();
        restoreServer();
        GTEST_SKIP() << "jackd did not come up";
    }

    devices.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getTypeName(), "JACK");

    auto* processor = dynamic_cast<cmn::PluginProcessor*> (holder->processor.get());
    ASSERT_NE (processor, nullptr);
    // The load measure becomes positive only after the processor has run blocks, so the test waits
    // up to five seconds for that.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (processor->loadMeasurer.getLoadAsProportion() <= 0.0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);
    EXPECT_GT (processor->loadMeasurer.getLoadAsProportion(), 0.0) << "the processor ran blocks";
    EXPECT_EQ (processor->getPreparedSampleRate(), 48000.0);

    // The holder, which is a client of the server, is closed before the server is stopped.
    holder.reset();
    jackd.stop();
    restoreServer();
}
