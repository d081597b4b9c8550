#include "PanelFixture.h"

namespace
{
juce::Image renderAt (juce::Component& c, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, false);
    return image;
}

/** Pixels of the area that differ by more than a little between two renders. */
int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            n += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue()) > 24 ? 1 : 0;
        }
    return n;
}
} // namespace

TEST_F (PanelFixture, RendersSharpAtDevicePixelsAndKnobsChangeOnlyInsideTheirBounds)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = renderAt (*panel, scale);
        EXPECT_EQ (panel->getScaledBackground().getWidth(), juce::roundToInt (1024 * scale)) << "cached at device pixels";
        EXPECT_EQ (panel->getScaledBackground().getHeight(), juce::roundToInt (256 * scale));
        // For looking at: the panel as drawn at 1x and 2x.
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        juce::File (KG_BINARY_DIR).getChildFile ("ctrl_panel_x" + juce::String ((int) scale) + ".png")
            .replaceWithData (png.getData(), png.getDataSize());
    }

    // Turning "gain" from its start to its end changes pixels inside its knob only.
    auto& gain = param ("gain");
    gain.setValueNotifyingHost (0.0f);
    settle();
    const auto low = renderAt (*panel, 1.0f);
    gain.setValueNotifyingHost (1.0f);
    settle();
    const auto high = renderAt (*panel, 1.0f);

    const auto knobArea = panel->findControl ("gain")->getBounds();
    EXPECT_GT (changedPixels (low, high, knobArea), 60) << "the pointer moves visibly";
    EXPECT_EQ (changedPixels (low, high, panel->getLocalBounds()), changedPixels (low, high, knobArea));
}
