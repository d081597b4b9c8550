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

TEST_F (PanelFixture, RendersSharpAtDevicePixelsAndEditsRepaintOnlyTheirControls)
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

    // A host value, rendered once it reached the controls.
    const auto renderWith = [&] (const char* id, float normalised)
    {
        param (id).setValueNotifyingHost (normalised);
        settle();
        return renderAt (*panel, 1.0f);
    };

    // Turning "gain" from its start to its end changes pixels inside its knob only.
    const auto low = renderWith ("gain", 0.0f), high = renderWith ("gain", 1.0f);
    const auto knobArea = panel->findControl ("gain")->getBounds();
    EXPECT_GT (changedPixels (low, high, knobArea), 60) << "the pointer moves visibly";
    EXPECT_EQ (changedPixels (low, high, panel->getLocalBounds()), changedPixels (low, high, knobArea));

    // "hpf_on" changes its switch and its LED, and nothing else.
    const auto off = renderWith ("hpf_on", 0.0f), on = renderWith ("hpf_on", 1.0f);
    const auto switchArea = panel->findControl ("hpf_on")->getBounds(), ledArea = panel->getHpfLed()->getBounds();
    EXPECT_GT (changedPixels (off, on, switchArea), 20);
    EXPECT_GT (changedPixels (off, on, ledArea), 20) << "the LED lights";
    EXPECT_EQ (changedPixels (off, on, panel->getLocalBounds()),
               changedPixels (off, on, switchArea) + changedPixels (off, on, ledArea));
}
