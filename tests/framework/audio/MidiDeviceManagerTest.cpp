/*
 * Tests the MIDI device manager using injected device lists, fake device pointers and the shared
 * settings tree. Device lists come from two callables installed through setDeviceLists. The
 * manager reads them when it is constructed and again on a rescan. Incoming messages are routed by
 * the sending device's address to a per-port collector, which the tests drain as sample blocks; a
 * collector made after prepare runs at the prepared rate. The last test checks how the manager
 * rewrites the enabled-port nodes of the settings tree, which TearDown removes along with the
 * injected lists.
 */
#include "framework/audio/MidiDeviceManager.h"
#include "framework/resources/SettingsFile.h"

#include <gtest/gtest.h>

using cmn::MidiDeviceManager;

namespace
{
/** Stands in for a MIDI input device: the manager only compares their addresses. */
juce::MidiInput* fakeInput (int& anchor)
{
    return reinterpret_cast<juce::MidiInput*> (&anchor);
}

juce::MidiMessage noteNow (double secondsFromNow = 0.0)
{
    auto m = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    // Timestamps are in seconds on the hi-res millisecond counter's clock, so an offset of -1.0
    // dates the message one second in the past.
    m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001 + secondsFromNow);
    return m;
}

struct MidiDeviceManagerTest : ::testing::Test
{
    // The settings instance is shared, so anything a test adds to its tree outlives that test
    // unless TearDown removes it.
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    // Two distinct ints give two distinct device identities through fakeInput.
    int deviceA = 0, deviceB = 0;

    void TearDown() override
    {
        // Installs an empty pair of list sources so the next test does not inherit this test's
        // lambdas.
        MidiDeviceManager::setDeviceLists ({});
        auto& root = settings->getTree();
        // Removes the port nodes the settings test appends, so later managers find them missing
        // again.
        for (auto name : { "EnabledMidiInputPorts", "EnabledMidiOutputPorts" })
            root.removeChild (root.getChildWithName (name), nullptr);
    }
};
} // namespace

TEST_F (MidiDeviceManagerTest, ScanTakesTheSystemListsAndWithoutASequencerTheyAreEmpty)
{
    // The first callable supplies the input list and the second the output list; the constructor
    // scans through them.
    MidiDeviceManager::setDeviceLists ({ [] { return juce::Array<juce::MidiDeviceInfo> { juce::MidiDeviceInfo ("Keys", "in-1") }; },
                                         [] { return juce::Array<juce::MidiDeviceInfo> {}; } });
    MidiDeviceManager manager;
    ASSERT_EQ (manager.getAvailableInputs().size(), 1);
    EXPECT_EQ (manager.getAvailableInputs()[0].name, "Keys");
    EXPECT_TRUE (manager.getAvailableOutputs().isEmpty());

    MidiDeviceManager::setDeviceLists ({ [] { return juce::Array<juce::MidiDeviceInfo>(); },
                                         [] { return juce::Array<juce::MidiDeviceInfo>(); } });
    // Calling the change callback directly triggers the same rescan a device-change broadcast
    // would.
    manager.changeListenerCallback (nullptr);
    EXPECT_TRUE (manager.getAvailableInputs().isEmpty()) << "a rescan replaces the lists";
}

TEST_F (MidiDeviceManagerTest, MessagesGoToTheCollectorOfTheirDevicesPort)
{
    MidiDeviceManager manager;
    manager.handleIncomingMidiMessage (fakeInput (deviceA), noteNow());
    EXPECT_EQ (manager.findCollector (0), nullptr) << "a device enabled nowhere is dropped";

    // Port 3 is used rather than 0 to show that the collector is keyed by the port the device is
    // enabled on.
    manager.enableInput (3, fakeInput (deviceA), "A");
    manager.handleIncomingMidiMessage (fakeInput (deviceA), noteNow());
    auto* first = manager.findCollector (3);
    ASSERT_NE (first, nullptr);
    manager.handleIncomingMidiMessage (fakeInput (deviceA), noteNow());
    EXPECT_EQ (manager.findCollector (3), first) << "later messages reuse the collector";
    // Device B is enabled on no port, so its message makes no collector and leaves port 3's
    // collector untouched.
    manager.handleIncomingMidiMessage (fakeInput (deviceB), noteNow());
    EXPECT_EQ (manager.findCollector (0), nullptr);

    juce::MidiBuffer out;
    first->removeNextBlockOfMessages (out, 512);
    // Both of device A's messages, and not device B's, come out of port 3's collector in one
    // 512-sample block.
    EXPECT_EQ (out.getNumEvents(), 2);
}

TEST_F (MidiDeviceManagerTest, CollectorsMadeAfterPrepareRunAtThePreparedRate)
{
    MidiDeviceManager manager;
    manager.prepare (48000.0);
    EXPECT_EQ (manager.getSampleRate(), 48000.0f);
    // The input is enabled only after prepare, so its collector is created with the prepared 48000
    // Hz rate.
    manager.enableInput (0, fakeInput (deviceA), "A");
    // A message stamped a second before the collector's reset lands one second's worth of
    // samples before the end of a long block: the collector's rate shows in its position.
    manager.handleIncomingMidiMessage (fakeInput (deviceA), noteNow (-1.0));
    juce::MidiBuffer out;
    // 1 << 20 is 1048576 samples, long enough that a message about 48000 samples old still lands
    // inside the block.
    constexpr int blockLength = 1 << 20;
    manager.findCollector (0)->removeNextBlockOfMessages (out, blockLength);
    ASSERT_EQ (out.getNumEvents(), 1);
    const int samplesBeforeEnd = blockLength - (*out.begin()).samplePosition;
    // The 46000 to 60000 window allows for the time spent between stamping and draining while
    // still separating 48000 Hz from 44100 Hz.
    EXPECT_GT (samplesBeforeEnd, 46000) << "44100 would leave about 44100";
    EXPECT_LT (samplesBeforeEnd, 60000);
}

TEST_F (MidiDeviceManagerTest, SettingsNodesAreRewrittenOnlyWhenTheyExist)
{
    auto& root = settings->getTree();
    const int childrenBefore = root.getNumChildren();
    {
        // The inner scope destroys the manager before the tree is checked.
        MidiDeviceManager manager;
        manager.enableInput (0, fakeInput (deviceA), "A");
    }
    EXPECT_EQ (root.getNumChildren(), childrenBefore) << "a missing node is never created";

    juce::ValueTree inputs ("EnabledMidiInputPorts"), outputs ("EnabledMidiOutputPorts");
    // The input node starts with one stale port child, so the test can see that it is emptied
    // rather than appended to.
    inputs.appendChild (juce::ValueTree ("MidiPort"), nullptr);
    root.appendChild (inputs, nullptr);
    root.appendChild (outputs, nullptr);
    {
        MidiDeviceManager manager;
        // Ports 0 and 2 share one device, yet each port gets its own node; port 2 is stored as
        // Port 2, matching the loop's i * 2.
        manager.enableOutput (0, reinterpret_cast<juce::MidiOutput*> (&deviceB), "Synth");
        manager.enableOutput (2, reinterpret_cast<juce::MidiOutput*> (&deviceB), "Synth");
        manager.enableOutput (-1, reinterpret_cast<juce::MidiOutput*> (&deviceA), "Negative");
    }
    EXPECT_EQ (inputs.getNumChildren(), 0) << "no input enabled: emptied";
    ASSERT_EQ (outputs.getNumChildren(), 2) << "one node per port; a negative port is never written";
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (outputs.getChild (i).getType().toString(), "MidiPort");
        EXPECT_EQ (outputs.getChild (i)["Name"].toString(), "Synth");
        EXPECT_EQ ((int) outputs.getChild (i)["Port"], i * 2);
    }
}
