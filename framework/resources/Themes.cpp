/*
 * Builds the themed-colour registry from a fixed table. Each row holds a key, an attribute id, a
 * display group, a description and one value per built-in theme. The table is turned once into a
 * vector that key lookups and the theme-definition tree both read. createThemeDefinitions walks
 * the built-in theme names and gives each theme one attribute per registry id, so its child order
 * follows getBuiltInThemeNames. The current theme name and the two active theme names live in
 * function-local statics that are created on first use, and every read or write of them holds one
 * spin lock.
 */
#include "framework/resources/Themes.h"

namespace cmn
{
namespace
{
// Columns: key, id, group, description, Light, Dark, Default.
struct Row
{
    // Every key in the table is distinct and the rows are not sorted by key, so findThemeColour
    // has to scan.
    ColourKey key;
    // Columns are in a different order from ThemeColourInfo's members; the push_back in
    // getThemeColourRegistry reorders them.
    const char *id, *group, *description, *light, *dark, *defaultValue;
};

// Rows are in id order, which becomes the registry order; ids may skip numbers.
constexpr Row registryRows[] = {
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

// Read by the editor on the message thread, written by a settings load on whichever thread
// made the settings instance.
juce::SpinLock themeNamesLock;

// A function-local static exists on first use whatever the initialisation order of other
// translation units; callers outside this file go through the locked accessors below.
juce::String& currentThemeName()
{
    static juce::String name { "Default" };
    return name;
}

juce::StringArray& activeThemeNames()
{
    static juce::StringArray names { "Default", "Dark" };
    return names;
}
} // namespace

// Comparison is exact and case-sensitive: "dark" or a user theme's name gives empty text.
juce::String ThemeColourInfo::valueFor (const juce::String& themeName) const
{
    if (themeName == "Default")
        return defaultValue;
    if (themeName == "Dark")
        return dark;
    if (themeName == "Light")
        return light;
    return {};
}

const std::vector<ThemeColourEntry>& getThemeColourRegistry()
{
    // Built on the first call only, with the one-time static initialisation the language
    // guarantees across threads; the pointers findThemeColour returns stay valid for the rest of
    // the program.
    static const std::vector<ThemeColourEntry> registry = []
    {
        std::vector<ThemeColourEntry> entries;
        for (const auto& r : registryRows)
            entries.push_back ({ r.key, { r.light, r.dark, r.defaultValue, r.group, r.id, r.description } });
        return entries;
    }();
    return registry;
}

const ThemeColourInfo* findThemeColour (ColourKey key)
{
    // Linear scan over the registry: key 16 returns the "cr11" popup menu outline entry, and key 9
    // matches no row and gives null.
    for (const auto& entry : getThemeColourRegistry())
        if (entry.key == key)
            return &entry.info;
    return nullptr;
}

const juce::StringArray& getBuiltInThemeNames()
{
    static const juce::StringArray names { "Default", "Dark", "Light" };
    return names;
}

const juce::StringArray& getThemeExtraAttributeNames()
{
    static const juce::StringArray names { "straight_connections", "connection_style", "square_iolets",
                                           "square_object_corners", "object_flag_outlined", "iolet_spacing_edge",
                                           "highlight_syntax" };
    return names;
}

// A new tree each call; every value comes from valueFor with a built-in name, so none is empty.
juce::ValueTree createThemeDefinitions()
{
    juce::ValueTree colours ("Colours");
    for (const auto& name : getBuiltInThemeNames())
    {
        juce::ValueTree theme ("Theme");
        theme.setProperty ("theme_name", name, nullptr);
        for (const auto& entry : getThemeColourRegistry())
            theme.setProperty (entry.info.id, entry.info.valueFor (name), nullptr);
        colours.appendChild (theme, nullptr);
    }
    return colours;
}

juce::String getCurrentThemeName()
{
    // The string is copied while the lock is held, so the caller's copy cannot see a concurrent
    // set.
    const juce::SpinLock::ScopedLockType sl (themeNamesLock);
    return currentThemeName();
}

void setCurrentThemeName (const juce::String& name)
{
    const juce::SpinLock::ScopedLockType sl (themeNamesLock);
    currentThemeName() = name;
}

juce::StringArray getActiveThemeNames()
{
    const juce::SpinLock::ScopedLockType sl (themeNamesLock);
    return activeThemeNames();
}

void setActiveThemeNames (const juce::String& first, const juce::String& second)
{
    const juce::SpinLock::ScopedLockType sl (themeNamesLock);
    // Always exactly two names, replaced together under the lock so a reader never sees one old
    // and one new.
    activeThemeNames() = juce::StringArray { first, second };
}
} // namespace cmn
