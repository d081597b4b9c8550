/*
 * Tests the theme colour registry, the built-in theme definitions, and how a settings instance
 * repairs the themes it loads from disk. The registry and definitions tests read static tables
 * only. The remaining tests use the settings fixture: each case writes a settings file, starts a
 * fresh instance with start(), checks its trees, and calls release() before the next case, because
 * start() expects no earlier instance to be alive. themeElement builds the text of one Theme
 * element, and themeNames lists the names of a Colours tree in child order.
 */
#include "SettingsFixture.h"

#include "framework/resources/Themes.h"

#include <set>

namespace
{
using ThemesTest = SettingsFixture;

// With no attributes the element ends in a space before the slash, which XML accepts; themeElement
// ("Mine") gives <Theme theme_name="Mine" />.
juce::String themeElement (const juce::String& name, const juce::String& attributes = {})
{
    return "<Theme theme_name=\"" + name + "\" " + attributes + "/>";
}

// Names are collected in child order, so comparing against a StringArray checks both which themes
// exist and where each one sits.
juce::StringArray themeNames (const juce::ValueTree& colours)
{
    juce::StringArray names;
    for (const auto& theme : colours)
        names.add (theme["theme_name"].toString());
    return names;
}
} // namespace

// Keys are not contiguous (9 is unused) and the ids skip cr19, cr20 and cr26, so every row is
// checked by lookup rather than by position in the registry.
TEST (ThemeColourRegistry, HoldsTheTwentySixColoursOfTheThreeBuiltInThemes)
{
    // key, id, group, description, Light, Dark, Default
    const struct
    {
        cmn::ColourKey key;
        const char *id, *group, *description, *light, *dark, *defaultValue;
    } expected[] = {
        { 0, "cr01", "Toolbar", "Toolbar background", "ffebebeb", "ff191919", "ff333333" },
        { 5, "cr02", "Toolbar", "Outline", "ffdfdfdf", "ff2f2f2f", "ff393939" },
        { 1, "cr03", "Toolbar", "Toolbar text", "ff373737", "ffe1e1e1", "ffe4e4e4" },
        { 4, "cr04", "Toolbar", "Toolbar hover", "ffe0e0e0", "ff282828", "ff424242" },
        { 2, "cr05", "Toolbar", "Toolbar active text", "ff007aff", "ff42a2c8", "ff72aedf" },
        { 3, "cr06", "Toolbar", "Toolbar accented text", "ffff0000", "ffff0000", "ffff0000" },
        { 6, "cr07", "Toolbar", "Selected tab background", "ffe0e0e0", "ff2e2e2e", "ff494949" },
        { 36, "cr08", "Popup Menu", "Popup menu background", "ffe8e8e8", "ff191919", "ff333333" },
        { 37, "cr09", "Popup Menu", "Popup menu background active", "ffdcdcdc", "ff282828", "ff72aedf" },
        { 38, "cr10", "Popup Menu", "Popup menu text", "ff373737", "ffe1e1e1", "ffe4e4e4" },
        { 16, "cr11", "Popup Menu", "Popup menu outline", "ffd0d0d0", "ff393939", "ff393939" },
        { 23, "cr12", "Other", "Dialog background", "ffebebeb", "ff191919", "ff3b3b3b" },
        { 42, "cr13", "Other", "Text editor caret", "ff007aff", "ff42a2c8", "ff72aedf" },
        { 39, "cr14", "Other", "Scrollbar thumb", "ffa9a9a9", "ff7f7f7f", "ffa9a9a9" },
        { 30, "cr15", "Properties Panel", "Panel background", "fff7f7f7", "ff2c2c2c", "ff4f4f4f" },
        { 31, "cr16", "Properties Panel", "Panel foreground", "fffdfdfd", "ff1f1f1f", "ff3f3f3f" },
        { 32, "cr17", "Properties Panel", "Panel text", "ff373737", "ffe1e1e1", "ffe4e4e4" },
        { 33, "cr18", "Properties Panel", "Panel background active", "ffececec", "ff373737", "ff525252" },
        { 27, "cr21", "Level Meter", "Level meter active", "ff007aff", "ff42a2c8", "ff72aedf" },
        { 28, "cr22", "Level Meter", "Level meter track", "ffe1e1e1", "ff2e2e2e", "ff494949" },
        { 29, "cr23", "Level Meter", "Level meter thumb", "ff9a9a9a", "ffe3e3e3", "ffe4e4e4" },
        { 7, "cr24", "Canvas", "Canvas background", "fffafafa", "ff232323", "ff4d4d4d" },
        { 8, "cr25", "Canvas", "Canvas text", "ff4d4d4d", "ffe1e1e1", "ffe5e5e5" },
        { 24, "cr27", "Sidebar", "Sidebar background", "ffefefef", "ff191919", "ff3e3e3e" },
        { 25, "cr28", "Sidebar", "Sidebar text", "ff373737", "ffe1e1e1", "ffe4e4e4" },
        { 26, "cr29", "Sidebar", "Sidebar background active", "ffe4e4e4", "ff282828", "ff4f4f4f" },
    };

    const auto& registry = cmn::getThemeColourRegistry();
    // An ASSERT here stops the loops below from running against a registry of the wrong size.
    ASSERT_EQ (registry.size(), 26u);

    // Twenty-six entries giving twenty-six distinct keys and ids proves that no key or id repeats.
    std::set<cmn::ColourKey> keys;
    std::set<juce::String> ids;
    for (const auto& entry : registry)
    {
        keys.insert (entry.key);
        ids.insert (entry.info.id);
        // Each colour must be exactly eight lowercase hex digits; an uppercase digit fails
        // containsOnly.
        for (const auto& value : { entry.info.light, entry.info.dark, entry.info.defaultValue })
            EXPECT_TRUE (value.length() == 8 && value.containsOnly ("0123456789abcdef")) << entry.info.id << " " << value;
    }
    EXPECT_EQ (keys.size(), 26u);
    EXPECT_EQ (ids.size(), 26u);

    for (const auto& e : expected)
    {
        const auto* info = cmn::findThemeColour (e.key);
        ASSERT_NE (info, nullptr) << e.id;
        EXPECT_EQ (info->id, e.id);
        EXPECT_EQ (info->group, e.group);
        EXPECT_EQ (info->description, e.description);
        EXPECT_EQ (info->light, e.light) << e.id;
        EXPECT_EQ (info->dark, e.dark) << e.id;
        EXPECT_EQ (info->defaultValue, e.defaultValue) << e.id;
    }
    // Key 9 falls in a gap of the table, so the lookup must return null rather than a neighbouring
    // entry.
    EXPECT_EQ (cmn::findThemeColour (9), nullptr);
    // The named constants must agree with the numeric keys: panelBackground is 30, the row of
    // cr15.
    EXPECT_EQ (cmn::ColourKeys::panelBackground, 30);
    EXPECT_EQ (cmn::findThemeColour (cmn::ColourKeys::textEditorCaret)->id, "cr13");
}

TEST (ThemeDefinitions, HoldTheBuiltInThemesInOrder)
{
    const auto definitions = cmn::createThemeDefinitions();
    EXPECT_TRUE (definitions.hasType ("Colours"));
    // Built-in themes come in the order Default, Dark, Light, which differs from the registry's
    // column order of light, dark, default.
    EXPECT_EQ (themeNames (definitions), juce::StringArray ({ "Default", "Dark", "Light" }));
    for (const auto& theme : definitions)
    {
        EXPECT_TRUE (theme.hasType ("Theme"));
        EXPECT_EQ (theme.getPropertyName (0).toString(), "theme_name") << "the name comes first";
        // 27 is theme_name plus one property for each of the 26 registry colours; definitions
        // carry none of the seven extras a loaded theme gains.
        EXPECT_EQ (theme.getNumProperties(), 27);
        for (const auto& entry : cmn::getThemeColourRegistry())
            EXPECT_EQ (theme[juce::Identifier (entry.info.id)].toString(), entry.info.valueFor (theme["theme_name"]));
    }
    // Child 1 is Dark, and the Dark column of cr15 is ff2c2c2c; this ties theme order and value
    // lookup together.
    EXPECT_EQ (definitions.getChild (1)["cr15"].toString(), "ff2c2c2c");
}

// theme_name is forced to one of the two active themes. A name outside them falls back to first:
// Light with Default and Dark gives Default, and Mine with first Light gives Light. A missing
// attribute falls back to Default or Dark. An empty first is kept and becomes the name.
TEST_F (ThemesTest, CurrentThemeNameIsOneOfTheActiveThemes)
{
    const struct
    {
        const char* themeName;
        const char* activeThemes;
        const char* expectedName;
        juce::StringArray expectedActive;
    } cases[] = {
        { "Light", "first=\"Default\" second=\"Dark\"", "Default", { "Default", "Dark" } },
        { "Light", "first=\"Default\" second=\"Light\"", "Light", { "Default", "Light" } },
        { "Dark", "first=\"Default\" second=\"Dark\"", "Dark", { "Default", "Dark" } },
        { "Dark", "", "Dark", { "Default", "Dark" } },
        { "Mine", "first=\"Light\"", "Light", { "Light", "Dark" } },
        { "Light", "first=\"\" second=\"Dark\"", "", { "", "Dark" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.themeName) + " / " + c.activeThemes);
        writeSettings (settingsText ("theme_name=\"" + juce::String (c.themeName) + "\"", {}, c.activeThemes));
        auto settings = start();
        EXPECT_EQ (settings->getString ("theme_name"), c.expectedName);
        EXPECT_EQ (cmn::getActiveThemeNames(), c.expectedActive);
        // The tree's first attribute must agree with getActiveThemeNames, so both views of the
        // active pair match.
        EXPECT_EQ (settings->getActiveThemesTree()["first"].toString(), c.expectedActive[0]);
        // The instance is released before the next case because start() checks that no earlier
        // instance is still alive.
        release (settings);
    }
    // With no settings file at all, the active pair defaults to Default and Dark.
    folder.deleteRecursively();
    auto settings = start();
    EXPECT_EQ (cmn::getActiveThemeNames(), juce::StringArray ({ "Default", "Dark" }));
}

// Built-in themes get missing, empty or all-zero colours back; a user's theme is left alone.
TEST_F (ThemesTest, BuiltInColoursAreRefilledUserColoursAreNot)
{
    // The user's value of "cr05" in each case; null when the attribute is missing.
    for (const char* value : { "00000000", "", static_cast<const char*> (nullptr) })
    {
        SCOPED_TRACE (value == nullptr ? "missing" : value);
        // In the missing case no cr05 attribute is written at all, which is different from an
        // empty one.
        const juce::String attribute = value == nullptr ? juce::String() : "cr05=\"" + juce::String (value) + "\"";
        // Both themes set cr01 to a non-default colour, so the test can tell that refilling never
        // overwrites a colour the user chose.
        writeSettings (settingsText ({}, themeElement ("Dark", attribute + " cr01=\"ff010203\"")
                                             + themeElement ("Mine", attribute + " cr01=\"ff010203\"")));
        auto settings = start();

        const auto dark = settings->getThemeTree ("Dark");
        // ff42a2c8 is the registry's Dark value for cr05, restored whether the user's value was
        // all zero, empty or missing.
        EXPECT_EQ (dark["cr05"].toString(), "ff42a2c8");
        EXPECT_EQ (dark["cr01"].toString(), "ff010203") << "a colour the user set stays";
        // 1 name plus 26 colours plus the 7 extras; refilling adds no duplicate properties.
        EXPECT_EQ (dark.getNumProperties(), 1 + 26 + 7);

        const auto mine = settings->getThemeTree ("Mine");
        // A user theme keeps cr05 exactly as written, even when it is empty or all zero.
        EXPECT_EQ (mine.hasProperty ("cr05"), value != nullptr);
        if (value != nullptr)
        {
            EXPECT_EQ (mine["cr05"].toString(), value);
        }
        EXPECT_FALSE (mine.hasProperty ("cr02")) << "nothing is filled into a user's theme";
        EXPECT_EQ (mine["cr01"].toString(), "ff010203");
        release (settings);
    }
}

TEST_F (ThemesTest, MissingBuiltInThemesAreAppendedAtTheEnd)
{
    const struct
    {
        const char* what;
        juce::String themes;
        juce::StringArray expected;
    } cases[] = {
        { "Light deleted", themeElement ("Default") + themeElement ("Mine") + themeElement ("Dark"),
          { "Default", "Mine", "Dark", "Light" } },
        { "all three deleted", themeElement ("Mine"), { "Mine", "Default", "Dark", "Light" } },
        { "none", {}, { "Default", "Dark", "Light" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeSettings (settingsText ({}, c.themes));
        auto settings = start();
        // Existing themes keep their positions, and missing built-ins are appended in the order
        // Default, Dark, Light.
        EXPECT_EQ (themeNames (settings->getColoursTree()), c.expected);
        // An appended Light theme gets its full colours; its cr24 is the registry's Light value,
        // fffafafa.
        EXPECT_EQ (settings->getThemeTree ("Light")["cr24"].toString(), "fffafafa");
        release (settings);
    }
}

TEST_F (ThemesTest, UserThemesKeepTheirColoursAndGainTheExtras)
{
    // cr05 is all zero, a value a built-in theme would have refilled; in a user theme it must
    // survive.
    writeSettings (settingsText ({}, themeElement ("Mine", "cr01=\"ff112233\" cr05=\"00000000\" highlight_syntax=\"0\"")));
    auto settings = start();

    const auto mine = settings->getThemeTree ("Mine");
    EXPECT_EQ (mine["cr01"].toString(), "ff112233");
    EXPECT_EQ (mine["cr05"].toString(), "00000000");

    // Each of the seven extras is added with its default when missing, while highlight_syntax,
    // given as 0, keeps its value.
    const std::pair<const char*, juce::String> extras[] = {
        { "straight_connections", "0" }, { "connection_style", "1" },     { "square_iolets", "0" },
        { "square_object_corners", "0" }, { "object_flag_outlined", "0" }, { "iolet_spacing_edge", "0" },
        { "highlight_syntax", "0" }, // present already: kept
    };
    for (const auto& [name, value] : extras)
    {
        EXPECT_TRUE (mine.hasProperty (name)) << name;
        EXPECT_EQ (mine[name].toString(), value) << name;
    }

    // Saved with the theme once this process changes it (a load alone writes a good file not).
    settings->getThemeTree ("Mine").setProperty ("cr02", "ff445566", nullptr);
    // release runs the messages the instance posted, so the save triggered by the change is on
    // disk before savedXml reads it.
    release (settings);
    const auto xml = savedXml();
    const auto* saved = xml->getChildByName ("Colours")->getChildByAttribute ("theme_name", "Mine");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("cr01"), "ff112233");
    EXPECT_EQ (saved->getStringAttribute ("cr02"), "ff445566");

    // A fresh file whose Mine theme lacks highlight_syntax shows that the extra's default is true,
    // unlike the 0 kept above.
    writeSettings (settingsText ({}, themeElement ("Mine")));
    settings = start();
    EXPECT_TRUE (static_cast<bool> (settings->getThemeTree ("Mine")["highlight_syntax"])) << "its default is true";
}

// Lookup is by exact, case-sensitive name: "default" and the empty name find nothing. With no file
// on disk, Default's cr01 is its registry value.
TEST_F (ThemesTest, ThemesAreFoundByTheirExactName)
{
    auto settings = start();
    EXPECT_TRUE (settings->getThemeTree ("Dark").isValid());
    EXPECT_FALSE (settings->getThemeTree ("default").isValid());
    EXPECT_FALSE (settings->getThemeTree ("").isValid());
    EXPECT_EQ (settings->getThemeTree ("Default")["cr01"].toString(), "ff333333");
}
