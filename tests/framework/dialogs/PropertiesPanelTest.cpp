/*
 * Exercises PropertiesPanel as a vertical stack of sections, each with an optional title and a
 * list of rows. Each test fills a 690-wide panel through addSection and then checks one of these:
 * section and row bounds, the group-end flags on each row, the hint shown when the panel is empty,
 * clicks on bool, combo and action rows, or whether copies made by createCopy act on the same
 * Value or callback. Search is tested by wrapping the panel in a PropertiesSearchPanel, typing
 * into its editor and pumping the message loop before reading the results back as title/name
 * pairs. The last test rebuilds the panel from inside a row's callback to check that a search copy
 * keeps working across that rebuild.
 */
#include "framework/look/LookFixture.h"
#include "framework/dialogs/CallbackComboProperty.h"
#include "framework/dialogs/ChannelToggleProperty.h"
#include "framework/dialogs/PropertiesPanel.h"
#include "framework/dialogs/PropertiesSearchPanel.h"
#include "support/MessagePump.h"
#include "support/SyntheticMouse.h"

using cmn::PropertiesPanel;
using cmn::PropertiesPanelProperty;

namespace
{
using Rows = std::vector<std::unique_ptr<PropertiesPanelProperty>>;

// Builds count bool rows named Row 0, Row 1 and so on, all bound to the same Value, so toggling
// any one changes them all; a count of zero gives an empty vector.
Rows boolRows (juce::Value& value, int count)
{
    Rows rows;
    for (int i = 0; i < count; ++i)
        rows.push_back (std::make_unique<PropertiesPanel::BoolComponent> ("Row " + juce::String (i), value,
                                                                          juce::StringArray { "Off", "On" }));
    return rows;
}

// Runs the message loop for 20 ms so that asynchronous updates, such as the search field's delayed
// change notice, arrive before the next check.
void flush()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// The panel is 690 wide, the width the layout numbers below assume: a 600-wide column centred at x
// = (690 - 600) / 2 = 45.
struct PropertiesPanelTest : LookFixture
{
    PropertiesPanel panel;
    // Shared by every row boolRows makes; it starts false, so a click on a bool row shows up as a
    // change to true.
    juce::Value value { juce::var (false) };

    void SetUp() override
    {
        LookFixture::SetUp();
        panel.setSize (690, 400);
    }
};
} // namespace

TEST_F (PropertiesPanelTest, SectionsStackBelowTheirTitlesInACentredColumn)
{
    // A titled section of two rows, then an untitled section of one row.
    panel.addSection ("Audio", boolRows (value, 2));
    panel.addSection ({}, boolRows (value, 1));

    auto& first = *panel.getSections()[0];
    auto& second = *panel.getSections()[1];
    EXPECT_EQ (first.getY(), PropertiesPanel::sectionTop);
    // 26 for the title, 32 per row and 16 for the card margins: 26 + 64 + 16 = 106.
    EXPECT_EQ (first.getHeight(), 26 + 2 * 32 + 16) << "title + rows + card margins";
    EXPECT_EQ (second.getY(), first.getBottom());
    EXPECT_EQ (second.getHeight(), 32) << "an untitled section has neither title nor margins";

    // y = 34 is the 26-pixel title plus 8 of the 16 margin pixels.
    EXPECT_EQ (first.rows[0]->getBounds(), juce::Rectangle<int> (45, 34, 600, 32)) << "690 wide: column at 45";
    // Rows stack with no gap: 34 + 32 = 66.
    EXPECT_EQ (first.rows[1]->getY(), 66);
    // Row positions are relative to their own section, so the untitled section's first row is at
    // 0.
    EXPECT_EQ (second.rows[0]->getY(), 0);
    EXPECT_EQ (panel.findSection ("Audio"), &first);
    // Lookup by title is case-sensitive.
    EXPECT_EQ (panel.findSection ("audio"), nullptr);
}

TEST_F (PropertiesPanelTest, GroupPositionsRoundTheEndsOfEachSection)
{
    panel.addSection ("One", boolRows (value, 1));
    panel.addSection ("Three", boolRows (value, 3));

    // A lone row is both first and last in its group.
    auto& one = *panel.getSections()[0]->rows[0];
    EXPECT_TRUE (one.isFirstInGroup && one.isLastInGroup);
    const auto& three = panel.getSections()[1]->rows;
    EXPECT_TRUE (three[0]->isFirstInGroup && ! three[0]->isLastInGroup);
    // A middle row carries neither flag.
    EXPECT_FALSE (three[1]->isFirstInGroup || three[1]->isLastInGroup);
    EXPECT_TRUE (! three[2]->isFirstInGroup && three[2]->isLastInGroup);
}

TEST_F (PropertiesPanelTest, EmptyPanelSaysNothingIsSelectedUntilASectionArrives)
{
    // The hint is searched for in the top 30-pixel strip; any pixel with alpha above 60 counts as
    // drawn text.
    const juce::Rectangle<int> textLine (0, 0, 690, 30);
    EXPECT_GT (maxAlpha (paint (panel), textLine), 60);

    // Even a section with no title and no rows hides the hint.
    panel.addSection ({}, {});
    EXPECT_EQ (maxAlpha (paint (panel), { 0, 0, 690, 2 }), 0) << "no text once there is a section";
    // clear drops every section, which brings the hint back.
    panel.clear();
    EXPECT_TRUE (panel.getSections().empty());
    EXPECT_GT (maxAlpha (paint (panel), textLine), 60);
}

TEST_F (PropertiesPanelTest, BoolRowTogglesOnlyOnItsRightHalf)
{
    PropertiesPanel::BoolComponent row ("Switch", value, { "Off", "On" });
    row.setSize (600, 32);
    // At 600 wide the right half starts at x = 300, so x = 100 falls on the label and 450 on the
    // switch.
    EXPECT_FALSE (row.hitTest (100, 16)) << "the label half takes no clicks";
    EXPECT_TRUE (row.hitTest (450, 16));

    // A mouseUp on its own, with no mouseDown before it, is enough to toggle the row.
    row.mouseUp (synthetic_mouse::event (row, { 450.0f, 16.0f }, { 450.0f, 16.0f }, {}));
    EXPECT_TRUE ((bool) value.getValue());
    // A disabled row refuses hits even on its switch half.
    row.setEnabled (false);
    EXPECT_FALSE (row.hitTest (450, 16));
}

TEST_F (PropertiesPanelTest, ComboRowCallsBackOnceForAnotherItemAndNeverForItsOwnText)
{
    juce::StringArray calls;
    // Items are selected by id, which is index + 1, so id 2 is 48000 and id 1 is the initial
    // 44100.
    cmn::CallbackComboProperty row ("Rate", { "44100", "48000" }, "44100",
                                    [&calls] (const juce::String& text) { calls.add (text); });
    // Delivers any notice queued during construction, so the check below covers asynchronous calls
    // as well.
    flush();
    EXPECT_TRUE (calls.isEmpty()) << "the initial text is no choice";

    row.comboBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (calls, juce::StringArray { "48000" });
    // Going back to the initial text makes no call, so the count stays at one.
    row.comboBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (calls.size(), 1);
}

TEST_F (PropertiesPanelTest, CopiesActOnTheSameValueOrAction)
{
    int actions = 0;
    PropertiesPanel::ActionComponent action ([&actions] { ++actions; }, ">", "Do", false, false);
    // The copy is a separate component, yet clicking it runs the original's lambda.
    auto actionCopy = action.createCopy();
    actionCopy->mouseUp (synthetic_mouse::event (*actionCopy, {}, {}, {}));
    EXPECT_EQ (actions, 1);

    juce::Value number (juce::var (5));
    PropertiesPanel::EditableComponent<int> editable ("Number", number, 1, 10);
    auto numberCopy = editable.createCopy();
    // 100 is outside the original's 1 to 10 range; the copy writes it into number unchanged, so it
    // shares the Value but not the bounds.
    dynamic_cast<PropertiesPanel::EditableComponent<int>&> (*numberCopy).number->setValue (100.0, true);
    EXPECT_EQ ((int) number.getValue(), 100) << "a copy has no bounds";
}

TEST_F (PropertiesPanelTest, SearchMatchesRowNamesAndSectionTitles)
{
    // An int Value and a floating-point one, each bound to an editable row of matching type.
    juce::Value latency (juce::var (64)), tail (juce::var (0.0));
    Rows rows;
    rows.push_back (std::make_unique<PropertiesPanel::EditableComponent<int>> ("Latency (samples)", latency));
    rows.push_back (std::make_unique<PropertiesPanel::EditableComponent<float>> ("Tail length (seconds)", tail));
    panel.addSection ("Audio", std::move (rows));
    panel.addSection ("Other", boolRows (value, 2));

    cmn::PropertiesSearchPanel search (juce::Array<PropertiesPanel*> { &panel });
    search.setSize (690, 500);
    // Flattens the results into title/name strings, so a single comparison checks both which rows
    // matched and which section each came from.
    auto names = [&search]
    {
        juce::StringArray found;
        for (auto& section : search.getResults().getSections())
            for (auto& row : section->rows)
                found.add (section->getTitle() + "/" + row->getName());
        return found;
    };

    search.getSearchEditor().setText ("LAT", true); // the field tells its listeners later
    flush();
    // Matching ignores case: LAT finds only the Latency row and nothing in Other.
    EXPECT_EQ (names(), juce::StringArray { "Audio/Latency (samples)" });
    search.getSearchEditor().setText ("audio", true);
    flush();
    // A match on a section title brings in every row of that section.
    EXPECT_EQ (names(), (juce::StringArray { "Audio/Latency (samples)", "Audio/Tail length (seconds)" }));
    search.getSearchEditor().setText ({}, true);
    flush();
    // An empty query gives no results rather than everything.
    EXPECT_TRUE (search.getResults().getSections().empty());
}

TEST_F (PropertiesPanelTest, SearchCopyOfAChannelToggleWorksTwiceAcrossARebuild)
{
    // The page rebuilds its rows after every toggle, as a device change does.
    bool channelOn = false;
    // Declared before it is assigned so the lambda can capture itself by reference and post itself
    // again.
    std::function<void()> rebuild;
    rebuild = [&]
    {
        panel.clear();
        Rows rows;
        rows.push_back (std::make_unique<cmn::ChannelToggleProperty> ("Input 1", channelOn,
                                                                      [&] (bool on)
                                                                      {
                                                                          channelOn = on;
                                                                          // Posted to the message loop, so the rebuild clears
                                                                          // the panel only after this callback has returned.
                                                                          juce::MessageManager::callAsync (rebuild);
                                                                      }));
        panel.addSection ("Audio Input", std::move (rows));
    };
    rebuild();

    cmn::PropertiesSearchPanel search (juce::Array<PropertiesPanel*> { &panel });
    search.setSize (690, 500);
    search.getSearchEditor().setText ("input 1", true);
    flush();

    // The first pass turns the channel on and the second turns it off; each click goes to the copy
    // found after the previous rebuild.
    for (bool expected : { true, false })
    {
        ASSERT_EQ (search.getResults().getSections().size(), 1u);
        // Fetched again on each pass, because the results are re-read after the page rebuilds.
        auto& copy = *search.getResults().getSections()[0]->rows[0];
        copy.mouseUp (synthetic_mouse::event (copy, { 450.0f, 14.0f }, { 450.0f, 14.0f }, {}));
        // Waits up to 2000 ms for the callback and the posted rebuild to deliver the new state.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return channelOn == expected; }, 2000)) << "toggle to " << expected;
        // Lets the rebuild and the search refresh settle before the next click.
        flush();
    }
}
