/*
 * Checks that FileListener reports a watched file's modification time only when it moves forward.
 * It also checks that XmlFileState and JsonFileState merge a reloaded file into the values they
 * hold rather than replacing them. Timer callbacks are called by hand, so each check sees exactly
 * one poll.
 */
#include <gtest/gtest.h>
#include "plugin_base/state/FileListener.h"
#include "plugin_base/state/JsonFileState.h"
#include "plugin_base/state/XmlFileState.h"
#include "support/TempFolder.h"

namespace
{
// Stores every time passed to fileChanged so a test can count the reports.
struct RecordingListener : kvb::FileListener
{
    using kvb::FileListener::FileListener;
    std::vector<juce::int64> times;
    void fileChanged (juce::int64 t) override { times.push_back (t); }
};

struct PropertyRecorder : kvb::XmlFileState::Listener
{
    juce::StringArray names;
    void filePropertyChanged (const juce::Identifier& name, const juce::var&) override { names.add (name.toString()); }
};

// Setting the time directly lets the tests move it backwards as well as forwards.
void setTime (const juce::File& f, juce::int64 ms) { f.setLastModificationTime (juce::Time (ms)); }
} // namespace

TEST (FileListener, ReportsOnlyNewerTimes)
{
    TempFolder tmp;
    const auto f = tmp / "watched.xml";
    f.replaceWithText ("<a/>");
    setTime (f, 1'600'000'000'000);

    // A first poll with the file unchanged since construction reports nothing.
    RecordingListener l (f, 0);
    l.timerCallback();
    EXPECT_TRUE (l.times.empty());

    setTime (f, 1'500'000'000'000); // older: nothing
    l.timerCallback();
    EXPECT_TRUE (l.times.empty());

    setTime (f, 1'700'000'000'000);
    // Two polls after one change give a single report, carrying the new time.
    l.timerCallback();
    l.timerCallback();
    ASSERT_EQ (l.times.size(), 1u);
    EXPECT_EQ (l.times[0], 1'700'000'000'000);

    // A missing file is not reported, and its time reads as 0.
    RecordingListener missing (tmp / "missing.xml", 0);
    missing.timerCallback();
    EXPECT_TRUE (missing.times.empty());
    EXPECT_EQ (missing.getLastModificationTime(), 0);
}

TEST (XmlFileState, ReloadKeepsMissingValuesAndReportsChanges)
{
    TempFolder tmp;
    const auto f = tmp / "state.xml";
    f.replaceWithText (R"(<s a="1" b="2"/>)");
    RecordingListener fl (f, 0);
    kvb::XmlFileState state (fl);
    PropertyRecorder rec;
    state.addListener (&rec);

    ASSERT_TRUE (state.reload());
    EXPECT_TRUE (rec.names.isEmpty()); // values only in the file are taken silently

    f.replaceWithText (R"(<s a="5" c="3"/>)");
    // Worked through: a goes from 1 to 5 and is reported; b, absent from the file, keeps 2; c,
    // new, is taken as 3 without a report.
    ASSERT_TRUE (state.reload());
    EXPECT_EQ (rec.names, juce::StringArray ("a"));
    EXPECT_EQ ((int) state.getTree()["b"], 2);
    EXPECT_EQ ((int) state.getTree()["c"], 3);

    // A damaged file is a failure and leaves the tree as it was.
    f.replaceWithText ("this is not xml");
    EXPECT_FALSE (state.reload());
    EXPECT_EQ ((int) state.getTree()["a"], 5);

    // A missing file and a folder in place of a file both make reload fail.
    RecordingListener missingListener (tmp / "nope.xml", 0);
    EXPECT_FALSE (kvb::XmlFileState (missingListener).reload());
    RecordingListener folderListener (tmp.folder, 0);
    EXPECT_FALSE (kvb::XmlFileState (folderListener).reload());

    // Edits of the tree are reported too.
    auto tree = state.getTree();
    tree.setProperty ("d", 1, nullptr);
    EXPECT_TRUE (rec.names.contains ("d"));
    // The edit is also recorded among the changed properties.
    EXPECT_EQ (state.getChangedProperties().count ("d"), 1u);
    state.removeListener (&rec);
}

TEST (JsonFileState, ReloadKeepsOldValuesOfOtherTypes)
{
    TempFolder tmp;
    const auto f = tmp / "state.json";
    f.replaceWithText (R"({"n": 1, "s": "x", "f": 1.5, "gone": true})");
    kvb::JsonFileState state (f);
    ASSERT_TRUE (state.reload());

    // n changes type and keeps 1; s and f change within their types and take the new values.
    f.replaceWithText (R"({"n": "now text", "s": "y", "f": 2})");
    ASSERT_TRUE (state.reload());
    const auto doc = state.getDocument();
    EXPECT_EQ (doc["n"], 1);        // a number turned into text keeps the number
    EXPECT_EQ (doc["s"], "y");
    EXPECT_EQ (doc["f"], 2);        // int and float are both numbers
    EXPECT_EQ (doc["gone"], true);  // missing keeps the old value
    // Only keys whose value was taken count as changed; n, refused, and gone, absent, do not.
    EXPECT_EQ (state.getChangedKeys(), (std::set<std::string> { "f", "s" }));

    f.replaceWithText ("{ not json");
    EXPECT_FALSE (state.reload());
    // A top-level array is refused like broken JSON, and neither failure touches the held
    // document.
    f.replaceWithText ("[1, 2]");
    EXPECT_FALSE (state.reload());
    EXPECT_EQ (state.getDocument()["s"], "y");

    EXPECT_FALSE (kvb::JsonFileState (tmp / "missing.json").reload());
    EXPECT_FALSE (kvb::JsonFileState (tmp.folder).reload());
}
