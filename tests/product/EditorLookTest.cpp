/*
 * Paints the editor opened in the full view at scales 1 and 2, saves each image as a PNG, and
 * checks that the width is 1144 times the scale.
 */
#include "product/EditorFixture.h"

#include "framework/resources/Themes.h"

using EditorLook = EditorFixture;

TEST_F (EditorLook, FullViewPaintsToolbarOverTheMainPanel)
{
    auto editor = open();
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = paint (*editor, scale);
        writePng (image, "editor_full_x" + juce::String ((int) scale));
        EXPECT_EQ (image.getWidth(), juce::roundToInt (1144 * scale));
    }
}
