// Renders one PNG that shows every generated asset, to look at them together.
//
//   kg_asset_sheet <resources folder> <sheet.png>
//
// Film strips show their first, middle and last frames; the panel face has the controls'
// places outlined; the logo appears at 32, 84 and 120 px; every icon-font glyph stands beside
// its character; every SVG icon is drawn in its own colours on grey.

#include "AssetIo.h"
#include "PanelFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
using namespace assets;

// Fill for the whole sheet. main paints it before the drawing pass, and the sections draw on top
// of it.
const juce::Colour sheetBackground { 0xff1b1f24 };
const juce::Colour captionColour { 0xffc9d0d7 };

// One film strip in the images folder. id appears in the caption and is looked up by faceSection.
// frameW and frameH cut the vertical strip into frames, and the image height divided by frameH
// gives the frame count.
struct Strip
{
    int id;
    const char* file;
    int frameW, frameH;
};

// These frame sizes repeat the ones paint_assets.cpp passes to writeStrip for each file. If the
// two disagree, frames are cut at the wrong offsets.
const Strip strips[] = {
    { 22, "knob_large.png", 132, 132 }, { 23, "knob_large_aluminium.png", 132, 132 }, { 24, "knob_small.png", 100, 100 },
    { 25, "knob_level.png", 140, 140 }, { 35, "knob_mini.png", 64, 64 }, { 26, "switch_mid_boost.png", 178, 71 },
    { 27, "button_rampage.png", 161, 71 }, { 28, "led.png", 54, 54 }, { 29, "mode_selector.png", 492, 54 },
    { 30, "toggle.png", 171, 258 },
};

// Exits with status 1 on an unreadable file, so no sheet is written with a gap in it. This already
// happens in the measuring pass, because stripsSection loads every strip there.
juce::Image loadImage (const juce::File& file)
{
    auto image = juce::ImageFileFormat::loadFrom (file);
    if (! image.isValid())
    {
        std::cerr << "cannot load " << file.getFullPathName() << "\n";
        std::exit (1);
    }
    return image;
}

// Lays the sections out top to bottom with one cursor, y. render runs twice: once without Graphics
// to measure the height, and once to draw. Both passes must advance y by the same amounts, or the
// drawing overruns the image or leaves unused space at its bottom.
class Sheet
{
public:
    Sheet (const juce::File& resources, juce::Font captionFont)
        : dir (resources), caption (captionFont.withHeight (15.0f))
    {
    }

    /** Lays out (measuring) or draws everything; returns the height used. */
    int render (juce::Graphics* g)
    {
        // Reset so the drawing pass starts where the measuring pass did on the same object.
        y = margin;
        stripsSection (g);
        faceSection (g);
        logoSection (g);
        glyphSection (g);
        svgSection (g);
        // The bottom margin is added once, after the last section.
        return y + margin;
    }

    static constexpr int width = 1600;

private:
    static constexpr int margin = 24;
    juce::File dir;
    juce::Font caption;
    // Top of the next thing to place. Each section starts at y and leaves it below itself.
    int y = 0;

    // Draws a 26 px title with a hairline 28 px down. y moves 38 px whether or not anything is
    // drawn, which keeps both passes in step.
    void heading (juce::Graphics* g, const juce::String& text)
    {
        if (g != nullptr)
        {
            g->setFont (caption.withHeight (20.0f));
            g->setColour (juce::Colours::white);
            g->drawText (text, margin, y, width - 2 * margin, 26, juce::Justification::centredLeft);
            g->setColour (juce::Colours::white.withAlpha (0.2f));
            g->fillRect (margin, y + 28, width - 2 * margin, 1);
        }
        y += 38;
    }

    // Draws nothing when measuring. Text that does not fit r ends in an ellipsis.
    void text (juce::Graphics* g, const juce::String& t, juce::Rectangle<int> r, juce::Justification j = juce::Justification::centred)
    {
        if (g == nullptr)
            return;
        g->setFont (caption);
        g->setColour (captionColour);
        g->drawText (t, r, j, true);
    }

    void stripsSection (juce::Graphics* g)
    {
        heading (g, "Film strips: first, middle and last frame");
        // rowHeight holds the tallest cell of the current row and is added to y when the row
        // wraps.
        int x = margin, rowHeight = 0;
        for (const auto& s : strips)
        {
            const auto image = loadImage (dir.getChildFile ("images").getChildFile (s.file));
            // Integer division, so only whole frames count.
            const int n = image.getHeight() / s.frameH;
            // Strips taller than 150 px per frame are shown at half size; here that is only
            // toggle.png, at 258.
            const float scale = s.frameH > 150 ? 0.5f : 1.0f;
            const int fw = juce::roundToInt ((float) s.frameW * scale), fh = juce::roundToInt ((float) s.frameH * scale);
            // Three frames with 8 px gaps. For knob_large at 132 px this gives 3 * 140 + 8 = 428
            // px, and x then moves on by 440.
            const int cellW = 3 * (fw + 8) + 8;
            // Wraps before a cell would cross the right margin, not after it.
            if (x + cellW > width - margin)
            {
                x = margin;
                y += rowHeight;
                rowHeight = 0;
            }
            if (g != nullptr)
            {
                g->setColour (juce::Colour (0xff2a3037));
                g->fillRoundedRectangle ((float) x, (float) y, (float) cellW, (float) (fh + 40), 6.0f);
                // First, middle and last frame. For 128 frames these are 0, 64 and 127.
                const int frames[] = { 0, n / 2, n - 1 };
                for (int k = 0; k < 3; ++k)
                {
                    const auto frame = image.getClippedImage ({ 0, frames[k] * s.frameH, s.frameW, s.frameH });
                    g->drawImage (frame, juce::Rectangle<float> ((float) (x + 8 + k * (fw + 8)), (float) y + 8.0f, (float) fw, (float) fh));
                }
                text (g, juce::String (s.id) + "  " + s.file + "  (" + juce::String (n) + " frames, 0 / " + juce::String (n / 2) + " / " + juce::String (n - 1) + ")",
                      { x, y + fh + 14, cellW, 20 });
            }
            x += cellW + 12;
            // The cell is fh + 40 tall, and 12 more px separate the rows.
            rowHeight = std::max (rowHeight, fh + 52);
        }
        // Closes the last row, which never triggers a wrap.
        y += rowHeight + 12;
    }

    void faceSection (juce::Graphics* g)
    {
        heading (g, "31 panel face, controls' places outlined (1024 x 256)");
        if (g != nullptr)
        {
            const auto face = loadImage (dir.getChildFile ("images/panel_face.jpg"));
            // Half the size of the 2048 x 512 face that PanelFace.h describes.
            const juce::Rectangle<float> area ((float) margin, (float) y, 1024.0f, 256.0f);
            g->setOpacity (1.0f);
            g->drawImage (face, area);
            for (const auto& p : panelPlaces())
            {
                // panelPlaces gives fractions of the panel, so scaling them by the shown size
                // places each outline.
                const juce::Rectangle<float> r (area.getX() + (float) p.x * 1024.0f, area.getY() + (float) p.y * 256.0f,
                                                (float) p.w * 1024.0f, (float) p.h * 256.0f);
                g->setColour (juce::Colour (0xff4cc3ff));
                g->drawRect (r, 1.0f);
            }
            // The same face with its controls in place, each strip at a telling frame (a fraction
            // of its last frame: knobs part-way up, switches and LEDs on).
            const juce::Rectangle<float> area2 ((float) margin, (float) y + 270.0f, 1024.0f, 256.0f);
            g->setOpacity (1.0f);
            g->drawImage (face, area2);
            // stripId names an entry of strips. position is a fraction from 0 to 1 of the strip's
            // last frame.
            struct Placed { const char* name; int stripId; float position; };
            const Placed controls[] = {
                { "gain", 22, 0.7f }, { "sustain", 22, 0.55f }, { "mode", 29, 1.0f / 3.0f }, { "voice", 24, 0.6f },
                { "high_boost", 24, 0.4f }, { "mid_boost", 26, 1.0f }, { "attraction", 24, 0.5f }, { "rampage_on", 27, 1.0f },
                { "bright_on", 30, 1.0f }, { "hpf_on", 30, 1.0f }, { "hpf_led", 28, 1.0f }, { "hpf_freq", 24, 0.3f },
                { "lpf_on", 30, 0.0f }, { "lpf_led", 28, 0.0f }, { "lpf_freq", 24, 0.8f }, { "level", 25, 0.65f },
            };
            for (const auto& c : controls)
            {
                // The found entry is dereferenced directly, so every stripId in controls must
                // appear in strips.
                const auto& s = *std::find_if (std::begin (strips), std::end (strips), [&] (const Strip& st) { return st.id == c.stripId; });
                const auto image = loadImage (dir.getChildFile ("images").getChildFile (s.file));
                // Multiplies position by the last frame index and rounds. For a 128-frame strip,
                // 0.7 gives round(88.9) = 89.
                const int frame = juce::roundToInt (c.position * (float) (image.getHeight() / s.frameH - 1));
                // Controls are matched to places by name. A name that panelPlaces lacks is simply
                // not drawn.
                for (const auto& p : panelPlaces())
                    if (juce::String (p.name) == c.name)
                    {
                        juce::Rectangle<float> r (area2.getX() + (float) p.x * 1024.0f, area2.getY() + (float) p.y * 256.0f,
                                                  (float) p.w * 1024.0f, (float) p.h * 256.0f);
                        if (s.id == 28) // the LEDs overflow their place: (-4, -2, 62, 62) on 54 x 54 frames
                            r = { r.getX() - 4.0f * r.getWidth() / 54.0f, r.getY() - 2.0f * r.getHeight() / 54.0f,
                                  r.getWidth() * 62.0f / 54.0f, r.getHeight() * 62.0f / 54.0f };
                        // drawImageWithin keeps the frame's aspect ratio and centres it in the
                        // rounded place.
                        g->drawImageWithin (image.getClippedImage ({ 0, frame * s.frameH, s.frameW, s.frameH }),
                                            juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                                            juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()),
                                            juce::RectanglePlacement::centred);
                    }
            }
        }
        // A fixed advance that also runs when measuring. The two 256 px faces, 270 px apart, take
        // 526 px, leaving 14 px before the next heading.
        y += 540;
    }

    void logoSection (juce::Graphics* g)
    {
        heading (g, "36 logo at 32, 84 and 120 px");
        if (g != nullptr)
        {
            const auto logo = loadImage (dir.getChildFile ("images/logo.png"));
            // High quality because the 512 px logo is scaled down to as little as 32 px.
            g->setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            int x = margin;
            // Each size sits on a dark and a light 136 px tile, 146 px apart, so one caption can
            // span the pair.
            for (int size : { 32, 84, 120 })
            {
                for (auto bg : { juce::Colour (0xff17212b), juce::Colour (0xffe8eaed) })
                {
                    g->setColour (bg);
                    g->fillRect (x, y, 136, 136);
                    g->drawImageWithin (logo, x + (136 - size) / 2, y + (136 - size) / 2, size, size, juce::RectanglePlacement::centred);
                    x += 146;
                }
                // By this point x is past both tiles. x - 292 goes back to the pair's start, and
                // 282 px covers both tiles plus the 10 px gap between them.
                text (g, juce::String (size) + " px", { x - 292, y + 138, 282, 18 });
            }
        }
        // Covers the 136 px tiles, the 18 px caption at 138 and some space below.
        y += 170;
    }

    void glyphSection (juce::Graphics* g)
    {
        heading (g, "34 korvane_icon_font: each glyph beside its character");
        // Loaded in both passes, since this line runs before any check of g.
        const auto iconFont = juce::Font (loadTypeface (dir.getChildFile ("icon_font/korvane_icon_font.ttf"))).withHeight (30.0f);
        std::vector<juce::juce_wchar> codes;
        // The ranges are inclusive and hold 53 + 1 + 2 + 7 + 6 + 12 = 81 characters.
        for (auto [first, last] : { std::pair { 0x21, 0x55 }, { 0x5A, 0x5A }, { 0x5D, 0x5E }, { 0x60, 0x66 }, { 0x69, 0x6E }, { 0xA1, 0xAC } })
            for (int c = first; c <= last; ++c)
                codes.push_back ((juce::juce_wchar) c);
        // 1552 / 96 gives 16 cells per row.
        const int cellW = 96, cellH = 44, perRow = (width - 2 * margin) / cellW;
        for (size_t i = 0; i < codes.size(); ++i)
        {
            const int x = margin + (int) (i % (size_t) perRow) * cellW, top = y + (int) (i / (size_t) perRow) * cellH;
            if (g == nullptr)
                continue;
            g->setColour (juce::Colour (0xff2a3037));
            g->fillRoundedRectangle ((float) x, (float) top, (float) cellW - 6.0f, (float) cellH - 6.0f, 4.0f);
            // The character is drawn in the caption font on the left, and the same code in the
            // icon font on its right.
            text (g, juce::String::charToString (codes[i]), { x + 4, top, 30, cellH - 6 });
            g->setFont (iconFont);
            g->setColour (juce::Colours::white);
            g->drawText (juce::String::charToString (codes[i]), juce::Rectangle<int> (x + 40, top + 2, 40, cellH - 10), juce::Justification::centred, false);
        }
        // Rounds the row count up. 81 codes at 16 per row make 6 rows, so 6 * 44 + 16 = 280 px.
        y += (int) ((codes.size() + (size_t) perRow - 1) / (size_t) perRow) * cellH + 16;
    }

    void svgSection (juce::Graphics* g)
    {
        heading (g, "Common table SVG icons, in their own colours on grey");
        // Non-recursive, so only .svg files directly inside icons are listed.
        const auto files = dir.getChildFile ("icons").findChildFiles (juce::File::findFiles, false, "*.svg");
        juce::Array<juce::File> sorted (files);
        // Sorted so both passes and every run show the icons in the same order.
        sorted.sort();
        // 12 tiles per row, and each row takes 144 px including its caption.
        const int cell = 120, perRow = (width - 2 * margin) / cell;
        for (int i = 0; i < sorted.size(); ++i)
        {
            const int x = margin + (i % perRow) * cell, top = y + (i / perRow) * (cell + 24);
            if (g == nullptr)
                continue;
            g->setColour (juce::Colour (0xff8a939c));
            g->fillRoundedRectangle ((float) x, (float) top, (float) cell - 10.0f, (float) cell - 10.0f, 6.0f);
            auto xml = juce::parseXML (sorted[i]);
            // An SVG that does not parse leaves a grey tile with only its name.
            auto drawable = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
            if (drawable != nullptr)
                drawable->drawWithin (*g, juce::Rectangle<float> ((float) x + 12.0f, (float) top + 12.0f, (float) cell - 34.0f, (float) cell - 34.0f),
                                      juce::RectanglePlacement::centred, 1.0f);
            text (g, sorted[i].getFileNameWithoutExtension(), { x - 4, top + cell - 8, cell, 18 });
        }
        // Rounds up so a partial last row still counts. With no icons the section adds no height
        // beyond its heading.
        y += ((sorted.size() + perRow - 1) / perRow) * (cell + 24);
    }
};
} // namespace

int main (int argc, char** argv)
{
    // A usage error exits with 2, distinct from the 1 that loadImage uses for a missing asset.
    if (argc != 3)
    {
        std::cerr << "usage: kg_asset_sheet <resources folder> <sheet.png>\n";
        return 2;
    }
    // Both arguments are resolved against the working directory.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto resources = cwd.getChildFile (argv[1]);
    Sheet sheet (resources, juce::Font (loadTypeface (resources.getChildFile ("fonts/Inter-SemiBold.otf"))));
    // Measuring pass: with nullptr, each section only advances y.
    const int height = sheet.render (nullptr);
    // Created at the measured height, cleared, and then filled with the background before the
    // drawing pass.
    juce::Image image (juce::Image::RGB, Sheet::width, height, true, juce::SoftwareImageType());
    {
        // Scoped so the Graphics is destroyed before the image is encoded.
        juce::Graphics g (image);
        g.fillAll (sheetBackground);
        sheet.render (&g);
    }
    writeFile (cwd.getChildFile (argv[2]), pngBytes (image));
    return 0;
}
