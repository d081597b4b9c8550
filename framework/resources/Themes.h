#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace cmn
{
/** A themed colour. The same number is the custom colour id under which a look holds it. */
using ColourKey = int;

/** The keys by name, so that drawing code need not spell the numbers. */
namespace ColourKeys
{
enum : ColourKey
{
    toolbarBackground = 0,
    toolbarText = 1,
    toolbarActiveText = 2,
    toolbarAccentedText = 3,
    toolbarHover = 4,
    outline = 5,
    selectedTabBackground = 6,
    canvasBackground = 7,
    canvasText = 8,
    popupMenuOutline = 16,
    dialogBackground = 23,
    sidebarBackground = 24,
    sidebarText = 25,
    sidebarBackgroundActive = 26,
    levelMeterActive = 27,
    levelMeterTrack = 28,
    levelMeterThumb = 29,
    panelBackground = 30,
    panelForeground = 31,
    panelText = 32,
    panelBackgroundActive = 33,
    popupMenuBackground = 36,
    popupMenuBackgroundActive = 37,
    popupMenuText = 38,
    scrollbarThumb = 39,
    textEditorCaret = 42,
};
} // namespace ColourKeys

/** One entry of the colour registry. Colours are eight lower-case hex digits, AARRGGBB. */
struct ThemeColourInfo
{
    juce::String light, dark, defaultValue;
    /** For display (a settings page groups and names the colours by these). */
    juce::String group;
    /** The attribute name in a "Theme" element of the settings file ("cr01" ...). */
    juce::String id;
    juce::String description;

    /** The value of the built-in theme of that name; empty text for any other name. */
    juce::String valueFor (const juce::String& themeName) const;
};

struct ThemeColourEntry
{
    ColourKey key;
    ThemeColourInfo info;
};

/** Every themed colour, in the order of their ids. Built once, never changed. */
const std::vector<ThemeColourEntry>& getThemeColourRegistry();

/** The registry entry of a key; null for a key that names no themed colour. */
const ThemeColourInfo* findThemeColour (ColourKey key);

/** The names of the built-in themes, in the order the definitions hold them. */
const juce::StringArray& getBuiltInThemeNames();

/** The attributes a "Theme" element carries beside its colours, which nothing here reads. */
const juce::StringArray& getThemeExtraAttributeNames();

/** A "Colours" tree holding a "Theme" element per built-in theme ("Default", "Dark", "Light"),
    each with "theme_name" and one attribute per registry id. */
juce::ValueTree createThemeDefinitions();

/** The name of the theme applied last; "Default" until one is applied. Any thread. */
juce::String getCurrentThemeName();
void setCurrentThemeName (const juce::String& name);

/** The two themes the user interface offers, as the last settings load found them
    ("Default" and "Dark" until then). Any thread. */
juce::StringArray getActiveThemeNames();
void setActiveThemeNames (const juce::String& first, const juce::String& second);
} // namespace cmn
