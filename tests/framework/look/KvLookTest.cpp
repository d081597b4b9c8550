/*
 * Tests the shared look and its themes. KvLook::getInstance hands out one instance while some
 * caller holds it and a new one once all are released, and getCurrent only reports that instance.
 * applyTheme writes a theme tree into both the project's colour keys and JUCE colour ids, and
 * setDefaultFont changes the typeface of whichever KvLook is JUCE's default. The fixture tests
 * start with the shared look installed as JUCE's default and the "Default" theme applied.
 */
#include "LookFixture.h"

#include "framework/look/LookWithCurrentTheme.h"

TEST (KvLook, SharedWhileHeldThenANewLookWithUnsetColours)
{
    auto first = cmn::KvLook::getInstance();
    EXPECT_EQ (cmn::KvLook::getInstance(), first);
    EXPECT_EQ (cmn::KvLook::getCurrent(), first.get());

    // A theme is applied before the last reference is dropped, so the second look's colours show
    // whether anything carried over.
    cmn::applyTheme (*first, cmn::SettingsFile::getInstance()->getThemeTree ("Dark"));
    std::weak_ptr<cmn::KvLook> weak = first;
    first.reset();
    EXPECT_TRUE (weak.expired()) << "the holder keeps no strong reference";

    // The new instance has had no theme applied, so every registered key falls back to black,
    // which findColour returns for an id that was never set.
    auto second = cmn::KvLook::getInstance();
    for (const auto& entry : cmn::getThemeColourRegistry())
        EXPECT_EQ (second->findColour (entry.key), juce::Colours::black) << entry.info.id;
}

TEST (KvLook, GetCurrentWithoutAnOwnerIsNullAndMakesNothing)
{
    // No shared pointer is held in this test, so there is no instance for getCurrent to report.
    EXPECT_EQ (cmn::KvLook::getCurrent(), nullptr);
    EXPECT_EQ (cmn::KvLook::getCurrent(), nullptr) << "the first call must not have left a look behind";
}

TEST_F (LookFixture, AppliesABuiltInThemeToKeysAndJuceColourIds)
{
    // The cases mix project keys and JUCE component ids, so one apply must fill both kinds.
    useTheme ("Dark");
    EXPECT_EQ (cmn::getCurrentThemeName(), "Dark");

    struct Case { int colourId; juce::uint32 expected; };
    const Case cases[] = {
        { cmn::ColourKeys::toolbarBackground, 0xff191919 },
        { cmn::ColourKeys::panelBackground, 0xff2c2c2c },
        { juce::PopupMenu::backgroundColourId, 0xfc2c2c2c },
        { juce::TooltipWindow::backgroundColourId, 0xff2c2c2c },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff373737 },
        { juce::TextButton::buttonColourId, 0xff191919 },
        { juce::ComboBox::outlineColourId, 0xff393939 },
        { juce::Label::textColourId, 0xffe1e1e1 },
        { juce::AlertWindow::textColourId, 0xffe1e1e1 },
        { juce::TextEditor::backgroundColourId, 0xff232323 },
        { juce::TextEditor::focusedOutlineColourId, 0xff42a2c8 },
        { juce::ScrollBar::thumbColourId, 0xff7f7f7f },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::TreeView::backgroundColourId, 0x00000000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (look->findColour (c.colourId).getARGB(), c.expected) << std::hex << c.colourId;

    // LookAndFeel_V4 keeps its colour scheme apart from the colour ids, so the scheme is checked
    // on its own.
    EXPECT_EQ (look->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground).getARGB(),
               0xff2c2c2cu)
        << "inherited drawing reads the panel background";
}

TEST_F (LookFixture, AUserThemeMissingAColourGivesTransparentBlackAndAnInvalidTreeChangesNothing)
{
    // Every registered id except "cr05" gets one value, so exactly one key is left without a
    // colour.
    juce::ValueTree mine ("Theme");
    mine.setProperty ("theme_name", "Mine", nullptr);
    for (const auto& entry : cmn::getThemeColourRegistry())
        if (entry.info.id != "cr05")
            mine.setProperty (juce::Identifier (entry.info.id), "ff123456", nullptr);

    cmn::applyTheme (*look, mine);
    EXPECT_EQ (cmn::getCurrentThemeName(), "Mine");
    // The id left out is the one toolbarActiveText reads, so that key gets transparent black while
    // the others get the given value.
    EXPECT_EQ (key (cmn::ColourKeys::toolbarActiveText), juce::Colours::transparentBlack);
    EXPECT_EQ (key (cmn::ColourKeys::toolbarBackground).getARGB(), 0xff123456u);

    // Neither the lookup under the lowercase name nor a "Theme" tree with no properties changes
    // the name or colours that "Mine" set.
    cmn::applyTheme (*look, settings->getThemeTree ("default"));
    cmn::applyTheme (*look, juce::ValueTree ("Theme"));
    EXPECT_EQ (cmn::getCurrentThemeName(), "Mine");
    EXPECT_EQ (key (cmn::ColourKeys::toolbarBackground).getARGB(), 0xff123456u);
    // Switches the shared look back to the theme that SetUp applies.
    useTheme ("Default");
}

TEST_F (LookFixture, SetDefaultFontInstallsTheEmbeddedInterOrANamedSystemFont)
{
    // installed resolves the typeface the look gives a plain 15-point font.
    auto installed = [this] { return look->getTypefaceForFont (juce::Font (15.0f)); };
    const auto inter = look->getFonts().getRegularTypeface();
    ASSERT_NE (inter, nullptr);

    // Each pass first installs DejaVu Sans, so the empty name and "Inter" both have to replace it
    // with the embedded regular typeface.
    for (const auto* name : { "DejaVu Sans", "", "Inter" })
    {
        cmn::setDefaultFont ("DejaVu Sans");
        cmn::setDefaultFont (name);
        if (juce::String (name) == "DejaVu Sans")
            EXPECT_EQ (installed()->getName(), "DejaVu Sans");
        else
            EXPECT_EQ (installed(), inter) << "\"" << name << "\"";
    }

    // With JUCE's own look as the default there is no KvLook to give a font to.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    cmn::setDefaultFont ("DejaVu Sans");
    // The loop's last pass left Inter installed, and with no KvLook as JUCE's default the call
    // changes nothing.
    EXPECT_EQ (installed(), inter);
}

TEST_F (LookFixture, APlainLookSetsNoColourAndALookWithCurrentThemeAppliesTheCurrentOne)
{
    useTheme ("Dark");
    // A KvLook built directly gets no colours, even though Dark was just applied.
    cmn::KvLook plain;
    EXPECT_EQ (plain.findColour (cmn::ColourKeys::toolbarBackground), juce::Colours::black);

    // LookWithCurrentTheme picks up the Dark theme applied just before it was made.
    cmn::LookWithCurrentTheme themed;
    EXPECT_EQ (themed.findColour (cmn::ColourKeys::toolbarBackground).getARGB(), 0xff191919u);
    EXPECT_EQ (themed.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xfc2c2c2cu);
    useTheme ("Default");
}
