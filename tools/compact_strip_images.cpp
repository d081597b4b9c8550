// Draws the compact strip's three images with JUCE and writes them into a folder:
//   kg_compact_strip_images <output folder>
// strip_background.jpg (2660 x 605), volume_thumb.png (57 x 96, ARGB) and bypass_button.png
// (106 x 110: normal state above, toggled below). The files are committed under
// resources/compact/ and compiled into the plug-in; the test compact_strip_images_reproducible
// draws them again and compares. The background is drawn around the strip's own layout rectangles
// (the relative rectangles of cmn::PluginControlPanelCompact), so wells, tracks and seats sit
// under the controls placed on them.
#include "framework/controls/CompactLayout.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{
namespace layout = cmn::CompactLayout;

constexpr int stripWidth = 2660, stripHeight = 605;
const juce::Colour faceTop (0xff2b3138), faceBottom (0xff171b20);

juce::Rectangle<float> toStrip (const layout::Relative& r)
{
    return layout::boundsIn (r, stripWidth, stripHeight).toFloat();
}

/** A recess: darker inside, a dark upper edge and a light lower edge. */
void drawWell (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour inside)
{
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (area.expanded (3.0f), corner + 3.0f);
    g.setGradientFill (juce::ColourGradient (inside.darker (0.4f), 0.0f, area.getY(), inside, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, corner);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawLine (area.getX() + corner, area.getBottom() + 2.0f, area.getRight() - corner, area.getBottom() + 2.0f, 1.5f);
}

juce::Image stripBackground()
{
    juce::Image image (juce::Image::RGB, stripWidth, stripHeight, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (faceTop, 0.0f, 0.0f, faceBottom, 0.0f, (float) stripHeight, false));
    g.fillAll();

    // Brushed texture: fixed-seed horizontal streaks.
    juce::Random random (0x5eed);
    for (int i = 0; i < 1400; ++i)
    {
        const auto y = (float) random.nextInt (stripHeight);
        const auto x = (float) random.nextInt (stripWidth);
        g.setColour (juce::Colours::white.withAlpha (0.012f + 0.02f * random.nextFloat()));
        g.fillRect (juce::Rectangle<float> (x, y, 80.0f + 400.0f * random.nextFloat(), 1.0f));
    }

    // The bottom row of the status controls: 30 px at the strip's scale of 0.5.
    const auto rowHeight = 2.0f * (float) layout::bottomRowHeight;
    const auto row = juce::Rectangle<float> (0.0f, (float) stripHeight - rowHeight, (float) stripWidth, rowHeight);
    g.setColour (juce::Colour (0xff101316));
    g.fillRect (row);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (row.withHeight (2.0f));

    // The embedded panel's recess.
    drawWell (g, toStrip (layout::embeddedArea).reduced (-6.0f), 10.0f, juce::Colour (0xff0f1215));

    // Meter wells and slider tracks on both sides.
    for (const auto& r : { layout::inputMeter, layout::outputMeter })
        drawWell (g, toStrip (r).expanded (6.0f), 6.0f, juce::Colour (0xff111417));
    for (const auto& r : { layout::inputSlider, layout::outputSlider })
    {
        const auto area = toStrip (r);
        const auto track = juce::Rectangle<float> (area.getCentreX() - 5.0f, area.getY() + 24.0f, 10.0f, area.getHeight() - 48.0f);
        drawWell (g, track, 5.0f, juce::Colour (0xff0a0c0e));
        // Scale marks beside the track at the fader law's +6, 0, -12 and -48 dB.
        for (float db : { 6.0f, 0.0f, -12.0f, -48.0f })
        {
            const auto pos = std::exp ((db - 6.0f) * 0.05f);
            const auto y = track.getBottom() - pos * track.getHeight();
            g.setColour (juce::Colours::white.withAlpha (db == 0.0f ? 0.5f : 0.25f));
            g.fillRect (juce::Rectangle<float> (area.getX(), y - 1.0f, 10.0f, 2.0f));
            g.fillRect (juce::Rectangle<float> (area.getRight() - 10.0f, y - 1.0f, 10.0f, 2.0f));
        }
    }

    // The bypass button's seat.
    drawWell (g, toStrip (layout::bypassButton).expanded (8.0f), 10.0f, juce::Colour (0xff0d1013));

    return image;
}

juce::Image volumeThumb()
{
    juce::Image image (juce::Image::ARGB, 57, 96, true);
    juce::Graphics g (image);
    const auto body = juce::Rectangle<float> (4.0f, 6.0f, 49.0f, 84.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (body.translated (0.0f, 3.0f).expanded (2.0f), 8.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6e9ec), 0.0f, body.getY(), juce::Colour (0xff7d848b), 0.0f,
                                             body.getBottom(), false));
    g.fillRoundedRectangle (body, 7.0f);
    // Grip ridges and the centre line that marks the level.
    for (int i = -3; i <= 3; ++i)
    {
        const auto y = body.getCentreY() + (float) i * 8.0f;
        g.setColour (juce::Colours::black.withAlpha (i == 0 ? 0.0f : 0.25f));
        g.fillRect (juce::Rectangle<float> (body.getX() + 8.0f, y, body.getWidth() - 16.0f, 2.0f));
    }
    g.setColour (juce::Colour (0xffd33b2c));
    g.fillRect (juce::Rectangle<float> (body.getX() + 3.0f, body.getCentreY() - 1.5f, body.getWidth() - 6.0f, 3.0f));
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (body, 7.0f, 1.5f);
    return image;
}

/** One state of the bypass button in a 106 x 55 cell: a round push button and a lamp. */
void drawBypassState (juce::Graphics& g, juce::Rectangle<float> cell, bool bypassed)
{
    const auto cap = cell.reduced (6.0f, 5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (cap.translated (0.0f, 2.0f), 9.0f);
    const auto top = bypassed ? juce::Colour (0xff3a3f45) : juce::Colour (0xff5a6068);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, cap.getY(), top.darker (0.8f), 0.0f, cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 9.0f);
    g.setColour (juce::Colours::white.withAlpha (bypassed ? 0.08f : 0.18f));
    g.drawRoundedRectangle (cap.reduced (1.0f), 8.0f, 1.0f);

    const auto lamp = juce::Rectangle<float> (14.0f, 14.0f).withCentre (cap.getCentre());
    const auto lit = bypassed ? juce::Colour (0xff5a1712) : juce::Colour (0xffff5a3c);
    if (! bypassed)
    {
        g.setColour (lit.withAlpha (0.35f));
        g.fillEllipse (lamp.expanded (6.0f));
    }
    g.setColour (lit);
    g.fillEllipse (lamp);
    g.setColour (juce::Colours::white.withAlpha (bypassed ? 0.1f : 0.6f));
    g.fillEllipse (lamp.reduced (4.0f).translated (-1.5f, -1.5f));
}

juce::Image bypassButton()
{
    juce::Image image (juce::Image::ARGB, 106, 110, true);
    juce::Graphics g (image);
    drawBypassState (g, { 0.0f, 0.0f, 106.0f, 55.0f }, false);
    drawBypassState (g, { 0.0f, 55.0f, 106.0f, 55.0f }, true);
    return image;
}

bool write (const juce::File& file, const juce::Image& image, juce::ImageFileFormat& format)
{
    juce::MemoryOutputStream out;
    if (! format.writeImageToStream (image, out))
        return false;
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kg_compact_strip_images <output folder>\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);
    juce::PNGImageFormat png;
    const bool ok = write (out.getChildFile ("strip_background.jpg"), stripBackground(), jpeg)
                    && write (out.getChildFile ("volume_thumb.png"), volumeThumb(), png)
                    && write (out.getChildFile ("bypass_button.png"), bypassButton(), png);
    return ok ? 0 : 1;
}
