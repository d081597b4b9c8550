/*
 * Tests StandaloneAudioSettingsPanel against a juce::AudioDeviceManager holding two
 * FakeAudioDeviceType types, Fake and Fake 2. Each test sets the device up first and then
 * constructs a page, whose sections and rows reflect the manager's state; rows are found by
 * section title and row name, and combo rows are driven by selecting their items. Setup errors are
 * caught by swapping the static showSetupError hook for one that records the message. TearDown
 * restores that hook, the global device manager pointer and the rate setting, then closes the
 * device. The tests cover rate lists, channel rows, toggles, refused setups, type changes, names
 * in other encodings, the settings dialog and the level meter.
 */
#include "framework/look/LookFixture.h"
#include "framework/dialogs/CallbackComboProperty.h"
#include "framework/dialogs/StandaloneAudioSettingsPanel.h"
#include "support/FakeAudioDeviceType.h"
#include "support/ForeignText.h"
#include "plugin_base/io/ReadableText.h"
#include "framework/dialogs/FullClientDialog.h"
#include "framework/core/IAppAdapter.h"
#include "framework/dialogs/SettingsDialog.h"
#include "framework/resources/Themes.h"
#include "support/MessagePump.h"
#include "support/MinimalProcessor.h"
#include "support/Screenshots.h"
#include "support/SyntheticMouse.h"

using cmn::StandaloneAudioSettingsPanel;

namespace
{
struct StandaloneAudioSettingsPanelTest : LookFixture
{
    juce::AudioDeviceManager devices;
    // Non-owning pointers to types the manager owns, kept so their options can be changed after
    // they are added.
    FakeAudioDeviceType* fake = nullptr;
    FakeAudioDeviceType* fake2 = nullptr;
    juce::StringArray errorsShown;
    // A copy of the real error hook, taken when the fixture is constructed and so before SetUp
    // replaces it; TearDown and one test put it back.
    const std::function<void (juce::Component&, const juce::String&)> defaultErrorBox =
        StandaloneAudioSettingsPanel::showSetupError;

    void SetUp() override
    {
        LookFixture::SetUp();
        // With this on, the rate list is not limited to the standard rates; the first test turns
        // it off.
        settings->setValue ("show_all_audio_device_rates", true);
        auto type = std::make_unique<FakeAudioDeviceType> ("Fake");
        auto type2 = std::make_unique<FakeAudioDeviceType> ("Fake 2");
        fake = type.get();
        fake2 = type2.get();
        devices.addAudioDeviceType (std::move (type));
        devices.addAudioDeviceType (std::move (type2));
        // Records the message instead of showing it, so tests can check the error text.
        StandaloneAudioSettingsPanel::showSetupError = [this] (juce::Component&, const juce::String& e) { errorsShown.add (e); };
    }

    void TearDown() override
    {
        StandaloneAudioSettingsPanel::showSetupError = defaultErrorBox;
        // Clears the global device manager pointer that the dialog test sets, so later tests start
        // without it.
        cmn::IAppAdapter::getInstance()->standaloneDeviceManager = nullptr;
        devices.closeAudioDevice();
        settings->setValue ("show_all_audio_device_rates", true);
        LookFixture::TearDown();
    }

    /** Opens the fake device with inputs 1 and 2 of its 12. */
    void open()
    {
        // Asks for 12 inputs and 2 outputs; initialise returns an empty string on success.
        ASSERT_EQ (devices.initialise (12, 2, nullptr, true), juce::String());
        auto setup = devices.getAudioDeviceSetup();
        // Default channels are switched off so that only the range set next is enabled.
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        // Bits 0 and 1, that is, inputs 1 and 2.
        setup.inputChannels.setRange (0, 2, true);
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    }

    // Gives an empty array when no section has that title.
    static juce::StringArray rowNames (StandaloneAudioSettingsPanel& page, const juce::String& section)
    {
        juce::StringArray names;
        if (auto* s = page.panel.findSection (section))
            for (auto& row : s->rows)
                names.add (row->getName());
        return names;
    }

    // Finds the row by name across all sections; the cast throws std::bad_cast for a row that is
    // not a combo, and a missing name throws runtime_error, which the test reports as a failure.
    static cmn::CallbackComboProperty& combo (StandaloneAudioSettingsPanel& page, const juce::String& name)
    {
        for (auto& section : page.panel.getSections())
            for (auto& row : section->rows)
                if (row->getName() == name)
                    return dynamic_cast<cmn::CallbackComboProperty&> (*row);
        throw std::runtime_error ("no row " + name.toStdString());
    }

    static void choose (cmn::CallbackComboProperty& row, const juce::String& text)
    {
        // Ids are item index + 1, so text that is not in items gives indexOf -1 and id 0.
        row.comboBox.setSelectedId (row.items.indexOf (text) + 1, juce::sendNotificationSync);
    }
};
} // namespace

TEST_F (StandaloneAudioSettingsPanelTest, SampleRatesListTheStandardOnesUnlessNoneIsOffered)
{
    open();
    // Turning the setting off limits the list to the standard rates.
    settings->setValue ("show_all_audio_device_rates", false);
    {
        StandaloneAudioSettingsPanel page (devices);
        EXPECT_EQ (combo (page, "Sample rate").items, (juce::StringArray { "44100", "48000" }));
    }
    // The fake now offers only 22050, which is not a standard rate; the page lists it rather than
    // showing an empty list.
    fake->options.rates = { 22050.0 };
    // Closing and restarting reopens the device so the new rates take effect.
    devices.closeAudioDevice();
    devices.restartLastAudioDevice();
    {
        StandaloneAudioSettingsPanel page (devices);
        EXPECT_EQ (combo (page, "Sample rate").items, juce::StringArray { "22050" });
        // pendingSetup falls back to the device's first rate when the current rate is not offered.
        EXPECT_EQ (page.pendingSetup.sampleRate, 22050.0) << "a rate the device lacks becomes its first";
    }
}

TEST_F (StandaloneAudioSettingsPanelTest, SectionsAndChannelRowsFollowTheDevice)
{
    open();
    StandaloneAudioSettingsPanel page (devices);
    page.setSize (690, 460);

    juce::StringArray titles;
    for (auto& s : page.panel.getSections())
        titles.add (s->getTitle());
    EXPECT_EQ (titles, (juce::StringArray { "Device Configuration", "Audio Output", "Audio Input" }));
    EXPECT_EQ (rowNames (page, "Device Configuration"), (juce::StringArray { "Device Type", "Sample rate", "Buffer size" }));
    EXPECT_EQ (rowNames (page, "Audio Output"), (juce::StringArray { "Output Device", "Output 1", "Output 2" }));

    auto inputs = rowNames (page, "Audio Input");
    // The Input Device row, nine channel rows, then the show-more row: only nine of the twelve
    // inputs are listed at first.
    ASSERT_EQ (inputs.size(), 1 + 9 + 1);
    EXPECT_EQ (inputs[1], "Input 1");
    EXPECT_EQ (inputs[2], "Input 2");
    EXPECT_EQ (inputs[10], "Show more input channels");

    auto* more = page.panel.findSection ("Audio Input")->rows[10].get();
    // Clicking show-more re-lists the section asynchronously, so the test waits for 1 + 12 + 1 =
    // 14 rows.
    more->mouseUp (synthetic_mouse::event (*more, {}, {}, {}));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rowNames (page, "Audio Input").size() == 1 + 12 + 1; }));
    inputs = rowNames (page, "Audio Input");
    // Index 10 is the tenth channel, listed under the name the device gives it.
    EXPECT_EQ (inputs[10], "Ten") << "a longer name stays as it is";
    EXPECT_EQ (inputs[13], "Show fewer input channels");

    // The meters sit at the right end of the device rows' column.
    EXPECT_EQ (page.inputMeter.getParentComponent(), page.panel.findSection ("Audio Input"));
    EXPECT_EQ (page.outputMeter.getParentComponent(), page.panel.findSection ("Audio Output"));
    // The 60-wide meter ends at the column's right edge: 45 + 600 - 60 = 585, 12 down and 6 high.
    EXPECT_EQ (page.inputMeter.getBounds(), juce::Rectangle<int> (45 + 600 - 60, 12, 60, 6));
}

TEST_F (StandaloneAudioSettingsPanelTest, ChannelTogglesReachTheDevice)
{
    open();
    StandaloneAudioSettingsPanel page (devices);
    // Index 3 is the third channel, because the device row is at index 0.
    auto& third = *page.panel.findSection ("Audio Input")->rows[3];
    ASSERT_EQ (third.getName(), "Input 3");
    // Sized so that the click at x 450 lands inside the row.
    third.setSize (600, 28);
    third.mouseUp (synthetic_mouse::event (third, { 450.0f, 14.0f }, { 450.0f, 14.0f }, {}));
    // inputChannels is zero-based, so bit 2 is Input 3; the change is applied asynchronously.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return devices.getAudioDeviceSetup().inputChannels[2]; }));
    // Switching one channel on keeps the channels that were already on.
    EXPECT_TRUE (devices.getAudioDeviceSetup().inputChannels[0]);
}

TEST_F (StandaloneAudioSettingsPanelTest, RefusedSetupIsShownToTheUser)
{
    open();
    // The fake refuses this rate, so choosing it is a failed setup.
    fake->options.refusedRate = 48000.0;
    StandaloneAudioSettingsPanel page (devices);
    choose (combo (page, "Sample rate"), "48000");
    // The error is reported at once, exactly one time, and names the refused rate.
    ASSERT_EQ (errorsShown.size(), 1);
    EXPECT_TRUE (errorsShown[0].contains ("48000")) << errorsShown[0];
}

TEST_F (StandaloneAudioSettingsPanelTest, RefusedSetupOpensAMessageBoxAroundThePage)
{
    open();
    fake->options.refusedRate = 48000.0;
    // Puts the real hook back for this test so that the default message box is used.
    StandaloneAudioSettingsPanel::showSetupError = defaultErrorBox;
    // Parent that holds the page; the dialog is then looked for on it.
    juce::Component editorStandIn;
    editorStandIn.setSize (700, 560);
    {
        StandaloneAudioSettingsPanel page (devices);
        editorStandIn.addAndMakeVisible (page);
        choose (combo (page, "Sample rate"), "48000");
        auto* dialog = cmn::FullClientDialog::findDialogOn (editorStandIn);
        ASSERT_NE (dialog, nullptr);
        auto* box = dynamic_cast<cmn::FullClientDialog::MessageBox*> (dialog->getContent());
        ASSERT_NE (box, nullptr);
        ASSERT_EQ (box->getButtons().size(), 1);
        EXPECT_EQ (box->getButtons()[0]->getButtonText(), "Okay");
    }
    // Ends the message box left in the parent after the page is gone, then lets the loop finish
    // removing it.
    cmn::FullClientDialog::endModalComponentsIn (editorStandIn);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

TEST_F (StandaloneAudioSettingsPanelTest, DeviceTypeChangeOpensTheNewTypesDevice)
{
    open();
    StandaloneAudioSettingsPanel page (devices);
    page.setSize (690, 460);
    choose (combo (page, "Device Type"), "Fake 2");
    // The page rebuilds after the type change; the wait ends when the rebuilt Device Type row
    // shows Fake 2.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return combo (page, "Device Type").initialText == "Fake 2"; }));
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "Fake 2");
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Fake 2 Device");
    EXPECT_TRUE (errorsShown.isEmpty()) << errorsShown.joinIntoString ("; ");
    // The output device list is rebuilt for the new type's device.
    EXPECT_EQ (combo (page, "Output Device").initialText, "Fake 2 Device");
}

// Devices and channels the system names in Latin-1 or another encoding (an ALSA card's name, a
// JACK port's): the page shows them readable, and a device chosen there is opened by its own name.
TEST_F (StandaloneAudioSettingsPanelTest, ForeignDeviceNamesShowReadableAndOpenTheirDevice)
{
    // Adds one extra output device per foreignText row, named from that row's bytes.
    for (const auto& row : foreignText::rows())
        fake->options.moreDeviceNames.add (juce::String::fromUTF8 (("Card " + row.bytes).c_str()));
    // One input channel is named from the first row's bytes too.
    fake->options.inputChannelNames.add (juce::String::fromUTF8 (("In " + foreignText::rows()[0].bytes).c_str()));
    open();
    for (size_t i = 0; i < foreignText::rows().size(); ++i)
    {
        const auto& row = foreignText::rows()[i];
        SCOPED_TRACE (row.name);
        // A fresh page for each row, built from whichever device is open at that moment.
        StandaloneAudioSettingsPanel page (devices);
        auto& output = combo (page, "Output Device");
        // Every item shown must be well-formed text, with one item per entry in items.
        ASSERT_EQ (output.comboBox.getNumItems(), output.items.size());
        for (int item = 0; item < output.comboBox.getNumItems(); ++item)
            EXPECT_TRUE (kvb::ReadableText::isWellFormed (output.comboBox.getItemText (item))) << item;
        // Item 0 comes first, so foreign row i is at item i + 1 and must show its readable form.
        EXPECT_EQ (output.comboBox.getItemText ((int) i + 1).toStdString(), "Card " + row.readable);

        output.comboBox.setSelectedItemIndex ((int) i + 1, juce::sendNotificationSync);
        EXPECT_TRUE (errorsShown.isEmpty()) << errorsShown.joinIntoString ("; ");
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        // The opened device carries the original byte name, not the readable text shown in the
        // list.
        EXPECT_EQ (devices.getCurrentAudioDevice()->getName().toStdString(), "Card " + row.bytes);
        // Cleared so that each row is checked on its own.
        errorsShown.clear();
    }
    StandaloneAudioSettingsPanel page (devices);
    // Index 1 is the first channel row, after the device row.
    EXPECT_EQ (rowNames (page, "Audio Input")[1].toStdString(), "In " + foreignText::rows()[0].readable);
}

TEST_F (StandaloneAudioSettingsPanelTest, NoOpenDeviceLeavesOnlyTheDeviceRows)
{
    // No device has been opened, so each section keeps only its device chooser.
    StandaloneAudioSettingsPanel page (devices);
    EXPECT_EQ (rowNames (page, "Audio Output"), juce::StringArray { "Output Device" });
    EXPECT_EQ (rowNames (page, "Audio Input"), juce::StringArray { "Input Device" });
}

TEST_F (StandaloneAudioSettingsPanelTest, SettingsDialogShowsTheDevicePageInTheStandaloneHost)
{
    open();
    MinimalProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // With the global device manager set, the dialog builds the standalone page instead of the
    // plugin one; TearDown clears it again.
    cmn::IAppAdapter::getInstance()->standaloneDeviceManager = &devices;
    cmn::SettingsDialog dialog (*editor);
    ASSERT_EQ (dialog.pages.size(), 1u);
    EXPECT_NE (dynamic_cast<StandaloneAudioSettingsPanel*> (dialog.pages[0].get()), nullptr);
    // Runs the loop for 100 ms so asynchronous page work settles before the screenshots are taken.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    screenshots::write (screenshots::render (dialog, 1.0f), "settings_standalone_x1");
    screenshots::write (screenshots::render (dialog, 2.0f), "settings_standalone_x2");
}

TEST_F (StandaloneAudioSettingsPanelTest, LevelMeterRedrawsOnlyForVisibleChanges)
{
    // takeLevel returns whether the new level needs a redraw.
    cmn::DeviceManagerLevelMeter meter (devices.getOutputLevelGetter());
    struct Step
    {
        float level;
        bool redraws;
    };
    // A change of 0.001 from 0.5 does not redraw but 0.503 does; the first zero redraws and
    // repeated zeros do not.
    for (const auto& s : { Step { 0.5f, true }, Step { 0.501f, false }, Step { 0.503f, true }, Step { 0.0f, true },
                           Step { 0.0f, false }, Step { 0.0f, false } })
        EXPECT_EQ (meter.takeLevel (s.level), s.redraws) << s.level;

    meter.setSize (60, 6);
    meter.takeLevel (0.125f); // drawn as the cube root: half the width
    const auto image = paint (meter);
    // The fill ends at x = 30 of the 60, so x 20 is lit and x 45 is not.
    EXPECT_EQ (image.getPixelAt (20, 3), key (cmn::ColourKeys::levelMeterActive));
    EXPECT_NE (image.getPixelAt (45, 3), key (cmn::ColourKeys::levelMeterActive));
}
