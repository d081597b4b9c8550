/*
 * Tests SettingsDialog as it appears in a plugin host, built over a MinimalProcessor's editor,
 * where it shows a single Audio page (DAWAudioSettingsPanel) with latency and tail rows. The
 * fixture keeps a LatencyListener registered on the processor for the length of each test, so
 * latency edits can be counted as host notifications. The tests cover the layout, the latency
 * drag, switching search on and off, saving the settings file on close, and pixels of the rendered
 * frame and card.
 */
#include "framework/look/LookFixture.h"
#include "framework/dialogs/DAWAudioSettingsPanel.h"
#include "framework/resources/Themes.h"
#include "framework/dialogs/SettingsDialog.h"
#include "support/MessagePump.h"
#include "support/MinimalProcessor.h"
#include "support/Screenshots.h"
#include "support/SyntheticMouse.h"

using cmn::SettingsDialog;

namespace
{
struct SettingsDialogTest : LookFixture
{
    MinimalProcessor processor;
    // Created from processor, so it must be declared after it: members are initialised in
    // declaration order.
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    LatencyListener host;

    void SetUp() override
    {
        LookFixture::SetUp();
        processor.addListener (&host);
    }
    void TearDown() override
    {
        processor.removeListener (&host);
        LookFixture::TearDown();
    }

    // Pages are held through base pointers; this casts the first page to the plugin audio page,
    // where a wrong type throws std::bad_cast and an empty list makes at() throw.
    static cmn::DAWAudioSettingsPanel& page (SettingsDialog& d)
    {
        return dynamic_cast<cmn::DAWAudioSettingsPanel&> (*d.pages.at (0));
    }
};
} // namespace

TEST_F (SettingsDialogTest, PluginHostGetsOneAudioPageWithLatencyAndTail)
{
    SettingsDialog dialog (*editor);
    EXPECT_EQ (dialog.getWidth(), 690);
    EXPECT_EQ (dialog.getHeight(), 500);
    ASSERT_EQ (dialog.pageButtons.size(), 1u);
    EXPECT_EQ (dialog.pageButtons[0]->title, "Audio");
    EXPECT_TRUE (dialog.pageButtons[0]->getToggleState());
    // The page bar is 40 high: the button runs from y 1 to 39 and the page fills the remaining 500
    // - 40 = 460.
    EXPECT_EQ (dialog.pageButtons[0]->getBounds(), juce::Rectangle<int> (44, 1, 594, 38));
    EXPECT_EQ (dialog.pages[0]->getBounds(), juce::Rectangle<int> (0, 40, 690, 460));
    EXPECT_TRUE (dialog.pages[0]->isVisible());
    // Search results stay hidden until the search button is switched on.
    EXPECT_FALSE (dialog.searchPanel->isVisible());

    auto& sections = page (dialog).panel.getSections();
    ASSERT_EQ (sections.size(), 1u);
    EXPECT_EQ (sections[0]->getTitle(), "Audio");
    ASSERT_EQ (sections[0]->rows.size(), 2u);
    EXPECT_EQ (sections[0]->rows[0]->getName(), "Latency (samples)");
    EXPECT_EQ (sections[0]->rows[1]->getName(), "Tail length (seconds)");
}

TEST_F (SettingsDialogTest, EveryLatencyDragStepReachesTheHostDownToSixtyFour)
{
    // Starts six above the floor of 64, so small drag steps can still lower it.
    processor.setLatencySamples (70);
    // Setting the latency above may already have notified the host; resetting the count means only
    // drag steps are counted.
    host.latencyChanges = 0;
    SettingsDialog dialog (*editor);
    auto& number = *page (dialog).latencyRow->number;
    ASSERT_EQ (number.getText(), "70");

    const juce::Point<float> down (5.0f, 10.0f);
    // The press sets the origin that each drag below is measured from.
    number.mouseDown (synthetic_mouse::event (number, down, down, juce::ModifierKeys::leftButtonModifier));
    int expectedCalls = 0;
    // Larger and larger downward offsets lower the value; the last, 100 pixels, would go below 64
    // and is held at 64.
    for (float dy : { 2.0f, 4.0f, 6.0f, 100.0f })
    {
        const int before = processor.getLatencySamples();
        number.mouseDrag (synthetic_mouse::event (number, down + juce::Point<float> (0.0f, dy), down,
                                                  juce::ModifierKeys::leftButtonModifier, 1, true));
        const int shown = number.getText().getIntValue();
        // Each step must reach the processor within 2 s, as the same number the field shows.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.getLatencySamples() == shown; }, 2000)) << dy;
        // A step that leaves the value where it was must not notify the host, so only real changes
        // are counted.
        if (shown != before)
            ++expectedCalls;
        EXPECT_EQ (host.latencyChanges, expectedCalls) << "dy " << dy;
    }
    EXPECT_EQ (processor.getLatencySamples(), 64) << "never below 64";

    // Setting 64 again, this time with notification, must not produce another host call.
    number.setValue (64.0, true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (host.latencyChanges, expectedCalls) << "the same value is no change";
}

TEST_F (SettingsDialogTest, SearchOffRebuildsThePagesAndEmptiesTheField)
{
    SettingsDialog dialog (*editor);
    // Switches search on; the panel becomes visible only once the message loop runs.
    dialog.searchButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog.searchPanel->isVisible(); }));
    dialog.searchPanel->getSearchEditor().setText ("lat", true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog.searchPanel->getResults().getSections().size() == 1; }));

    // A SafePointer becomes null when its component is deleted, which shows here that the pages
    // were rebuilt.
    juce::Component::SafePointer<juce::Component> oldPage (dialog.pages[0].get());
    dialog.searchButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! dialog.searchButton.getToggleState(); }));
    EXPECT_FALSE (dialog.searchPanel->isVisible());
    EXPECT_TRUE (dialog.searchPanel->getSearchEditor().isEmpty());
    // Gives the emptied field's delayed change notice time to clear the results.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (dialog.searchPanel->getResults().getSections().empty());
    EXPECT_EQ (oldPage, nullptr) << "pages rebuilt";
}

TEST_F (SettingsDialogTest, ClosingSavesTheSettingsFile)
{
    const auto file = cmn::SettingsFile::getSettingsFileLocation();
    // Deleted first, so a file found afterwards can only have come from the dialog.
    file.deleteFile();
    {
        // The dialog is destroyed at the end of this block, and that is when it writes the file.
        SettingsDialog dialog (*editor);
    }
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (SettingsDialogTest, DrawsTheFrameAndTheCardOfTheAudioSection)
{
    SettingsDialog dialog (*editor);
    const auto image = screenshots::render (dialog, 1.0f);
    EXPECT_EQ (image.getPixelAt (600, 100), key (cmn::ColourKeys::panelForeground)) << "inside the card";
    EXPECT_EQ (image.getPixelAt (10, 300), key (cmn::ColourKeys::panelBackground)) << "beside the card";
    // y = 40 is the first row below the 40-high bar, where the outline runs across.
    EXPECT_EQ (image.getPixelAt (345, 40), key (cmn::ColourKeys::outline)) << "line under the bar";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded top corner";
    // Renders at 1x and 2x are written out as screenshots and not compared here.
    screenshots::write (image, "settings_plugin_x1");
    screenshots::write (screenshots::render (dialog, 2.0f), "settings_plugin_x2");
}
