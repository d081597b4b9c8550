// Draws the level meters' images with JUCE and writes them as PNG files:
//   kg_meter_images <output folder>
// The files are committed under resources/meters/ and compiled into the plug-in; run this again
// after changing a drawing below.
#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
const juce::Colour barGreen (66, 106, 2);
const juce::Colour barAmber (225, 183, 54);

/** Green on the left to amber on the right, lighter towards the top edge. */
juce::Image horizontalBarGradient()
{
    juce::Image image (juce::Image::RGB, 540, 14, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (barGreen, 0.0f, 0.0f, barAmber, 539.0f, 0.0f, false));
    g.fillAll();
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), 0.0f, 0.0f,
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, 13.0f, false));
    g.fillAll();
    return image;
}

/** The same strip standing up: green at the bottom, amber at the top, lighter on the left. */
juce::Image verticalBarGradient (const juce::Image& horizontal)
{
    juce::Image image (juce::Image::RGB, 14, 540, true);
    for (int x = 0; x < 540; ++x)
        for (int y = 0; y < 14; ++y)
            image.setPixelAt (y, 539 - x, horizontal.getPixelAt (x, y));
    return image;
}

/** A bevelled frame with scale ticks, clear where the bars show through. */
juce::Image compactMeterOverlay()
{
    juce::Image image (juce::Image::ARGB, 68, 371, true);
    juce::Graphics g (image);
    const auto outer = image.getBounds().toFloat();
    juce::Path frame;
    frame.addRoundedRectangle (outer, 6.0f);
    frame.addRectangle (outer.reduced (4.0f));
    frame.setUsingNonZeroWinding (false);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a4048), 0.0f, 0.0f, juce::Colour (0xff101215), 0.0f, 371.0f, false));
    g.fillPath (frame);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRect (outer.reduced (4.0f), 1.0f);

    // Ticks at the fader law's positions of +6, 0, -6, -12, -24 and -48 dB.
    const auto inner = outer.reduced (5.0f);
    for (float db : { 6.0f, 0.0f, -6.0f, -12.0f, -24.0f, -48.0f })
    {
        const float pos = std::exp ((db - 6.0f) * 0.05f);
        const float y = inner.getBottom() - pos * inner.getHeight();
        g.setColour (juce::Colours::black.withAlpha (db == 0.0f ? 0.45f : 0.25f));
        g.fillRect (juce::Rectangle<float> (inner.getX(), y, inner.getWidth(), 1.0f));
    }
    return image;
}

/** The volume sliders' thumb: a rounded cap with a centre mark. */
juce::Image sliderThumb()
{
    juce::Image image (juce::Image::ARGB, 63, 74, true);
    juce::Graphics g (image);
    const auto body = juce::Rectangle<float> (19.5f, 4.0f, 24.0f, 66.0f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (body.translated (0.0f, 2.0f).expanded (1.5f), 5.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8eaee), body.getX(), 0.0f, juce::Colour (0xff9aa0a8), body.getRight(), 0.0f, false));
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (juce::Colour (0xff50555c));
    g.drawRoundedRectangle (body, 4.0f, 1.0f);
    g.setColour (juce::Colour (0xff202326));
    g.fillRect (juce::Rectangle<float> (30.5f, 8.0f, 2.0f, 58.0f));
    return image;
}

bool write (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kg_meter_images <output folder>\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    dir.createDirectory();
    const auto bar = horizontalBarGradient();
    const bool ok = write (bar, dir.getChildFile ("bar_gradient_h.png"))
                    && write (verticalBarGradient (bar), dir.getChildFile ("bar_gradient_v.png"))
                    && write (compactMeterOverlay(), dir.getChildFile ("compact_meter_overlay.png"))
                    && write (sliderThumb(), dir.getChildFile ("slider_thumb.png"));
    return ok ? 0 : 1;
}
