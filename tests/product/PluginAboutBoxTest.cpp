/*
 * Tests PluginAboutBox on a GrindstoneEditor. It checks where the logo, title, version, maker
 * line, optional extra component and link button are placed, and what the version line says for
 * each wrapper type. It also checks that the link passes the adapter's website address to
 * openAddress. processorOf sets the wrapper type for just the processor it builds. NoLogoEditor
 * removes the logo so the layout without one can be checked.
 */
#include "framework/dialogs/DialogFixture.h"

#include "framework/core/IAppAdapter.h"
#include "framework/panels/PluginAboutBox.h"
#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"

using cmn::PluginAboutBox;

namespace
{
struct PluginAboutBoxTest : DialogFixture
{
    using Editor = GrindstoneEditor;

    /** An editor whose menu has no logo. */
    struct NoLogoEditor : GrindstoneEditor
    {
        explicit NoLogoEditor (GrindstoneProcessor& p) : GrindstoneEditor (p) {}
        // A resource id of -1 leaves the box with an invalid logo image and an empty logo area.
        int getMenuLogoResourceId() const override { return -1; }
    };

    /** A processor as the given wrapper would create it. */
    static std::unique_ptr<GrindstoneProcessor> processorOf (juce::AudioProcessor::WrapperType type)
    {
        // The type applies to the next processor constructed. It is set just before make_unique
        // and reset to wrapperType_Undefined right after, so it cannot reach processors made
        // later.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto p = std::make_unique<GrindstoneProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }
};

TEST_F (PluginAboutBoxTest, PartsStackFromTheTop)
{
    auto processor = processorOf (juce::AudioProcessor::wrapperType_VST3);
    Editor editor (*processor);
    PluginAboutBox box (editor);
    // Worked layout for 400 by 420: a 20 px margin leaves a width of 360, and the 120 px logo is
    // centred at (400 - 120) / 2 = 140. The title starts 10 px below the logo at 150, and the
    // version follows directly at 220. The maker line begins 20 px below the version's bottom of
    // 251.
    box.setSize (400, 420);

    const auto layout = box.getLayout();
    EXPECT_EQ (layout.logo, juce::Rectangle<int> (140, 20, 120, 120));
    EXPECT_EQ (layout.title, juce::Rectangle<int> (20, 150, 360, 70));
    EXPECT_FLOAT_EQ (layout.titleFontHeight, 24.5f);
    EXPECT_EQ (layout.version, juce::Rectangle<int> (20, 220, 360, 31));
    // 18.375 is three quarters of the title's 24.5.
    EXPECT_FLOAT_EQ (layout.versionFontHeight, 18.375f);
    EXPECT_EQ (layout.maker, juce::Rectangle<int> (20, 271, 360, 24));
    EXPECT_EQ (box.getLinkButton().getBounds(), juce::Rectangle<int> (20, 360, 360, 30));
    EXPECT_EQ (box.getLinkButton().getButtonText(), "Website");
    EXPECT_EQ (box.getVersionLine(), "ver. 1.0.0(VST3)");

    // After painting, the logo is 120 wide and the pixel at 5, 5 is the dialog background.
    const auto image = paint (box);
    EXPECT_EQ (box.getLogo().getWidth(), 120);
    EXPECT_EQ (image.getPixelAt (5, 5), key (cmn::ColourKeys::dialogBackground));
    writePngs (box, "plugin_about_box");
}

TEST_F (PluginAboutBoxTest, VersionLineNamesTheFormatOnlyInAHost)
{
    // Host wrapper types add the format in parentheses; the standalone type shows the bare
    // version.
    const std::pair<juce::AudioProcessor::WrapperType, const char*> cases[] = {
        { juce::AudioProcessor::wrapperType_VST, "ver. 1.0.0(VST)" },
        { juce::AudioProcessor::wrapperType_VST3, "ver. 1.0.0(VST3)" },
        { juce::AudioProcessor::wrapperType_Standalone, "ver. 1.0.0" },
    };
    for (const auto& [type, line] : cases)
    {
        auto processor = processorOf (type);
        Editor editor (*processor);
        EXPECT_EQ (PluginAboutBox (editor).getVersionLine(), juce::String (line));
    }
}

TEST_F (PluginAboutBoxTest, ExtraComponentGoesBelowTheVersionAndTheLinkOpensTheWebsite)
{
    auto processor = processorOf (juce::AudioProcessor::wrapperType_VST3);
    NoLogoEditor editor (*processor);
    auto* extra = new juce::Component();
    PluginAboutBox box (editor, extra);
    box.setSize (400, 300);
    EXPECT_FALSE (box.getLogo().isValid());
    const auto layout = box.getLayout();
    EXPECT_TRUE (layout.logo.isEmpty());
    // Without a logo, the title moves up to the top margin, from 20 to 90. The version then runs
    // 31 high to 121, where the extra begins; the extra is 50 high, ending at 171, and the maker
    // line sits 20 px lower at 191.
    EXPECT_EQ (layout.title, juce::Rectangle<int> (20, 20, 360, 70));
    EXPECT_EQ (layout.extra, juce::Rectangle<int> (20, 121, 360, 50));
    EXPECT_EQ (layout.maker.getY(), 191);
    paint (box);
    // The extra's bounds are compared after a paint.
    EXPECT_EQ (extra->getBounds(), layout.extra);

    juce::StringArray opened;
    // Replacing openAddress records the address instead of opening anything, and reports started.
    box.openAddress = [&] (const juce::String& a)
    {
        opened.add (a);
        return cmn::UrlLauncher::Result::started;
    };
    box.getLinkButton().triggerClick();
    // Messages are pumped before the recorded address is read.
    pump();
    EXPECT_EQ (opened, juce::StringArray (cmn::IAppAdapter::getInstance()->getWebsiteUrl().toString (false)));

    // A tiny box leaves nothing negative.
    box.setSize (10, 10);
    // A 10 by 10 box is smaller than its margins, yet the layout must still give no negative width
    // or height.
    EXPECT_GE (box.getLinkButton().getWidth(), 0);
    EXPECT_GE (box.getLayout().maker.getHeight(), 0);
}

} // namespace
