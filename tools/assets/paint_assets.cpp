// Paints the product's images: knob and switch film strips, the panel face, the logo and the
// placeholders of the common table.
//
//   kg_paint_assets <out>
//
// writes <out>/images/*.png|jpg, labelling with the Inter cuts in <out>/fonts (run
// make_fonts.py into <out> first; tools/assets/make_all.py runs every generator in order).
// Everything is drawn by code with fixed seeds, so a run writes the same bytes every time.

#include "AssetIo.h"
#include "ControlPainters.h"
#include "PanelFace.h"

#include <iostream>

namespace
{
using namespace assets;

// The base style. smallKnob, levelKnob and miniKnob copy it and change a few fields, while
// aluminiumKnob sets all seven colours itself.
const KnobStyle blackKnob {
    juce::Colour (0xff3b3f45), juce::Colour (0xff0f1113), juce::Colour (0xffb8c0c8),
    juce::Colour (0xff4b5057), juce::Colour (0xff111316),
    juce::Colour (0xffe4e8ec), juce::Colour (0xff6f767e),
};

KnobStyle aluminiumKnob()
{
    KnobStyle s { juce::Colour (0xff2a2d31), juce::Colour (0xff0b0c0e), juce::Colour (0xff9aa2aa),
                  juce::Colour (0xffe9edf1), juce::Colour (0xff7c838b),
                  juce::Colour (0xfff2f4f6), juce::Colour (0xff9097a0) };
    // The only shape fields set here. Every other field keeps KnobStyle's own initial value.
    s.insertRadius = 0.0f;
    s.capRadius = 0.68f;
    return s;
}

KnobStyle smallKnob()
{
    auto s = blackKnob;
    s.ridges = 32;
    s.insertRadius = 0.38f;
    return s;
}

KnobStyle levelKnob()
{
    auto s = blackKnob;
    s.skirtTop = juce::Colour (0xffb3373a);
    s.skirtBottom = juce::Colour (0xff4a0d10);
    s.ridgeLight = juce::Colour (0xffffb0a8);
    return s;
}

KnobStyle miniKnob()
{
    auto s = blackKnob;
    s.ridges = 24;
    s.ticks = 7;
    s.insertRadius = 0.0f;
    return s;
}

// withFrameSize puts the frame size into the PNG bytes before they are written. The printed size
// lets a run be checked by eye.
void writeStrip (const juce::File& dir, const char* name, const juce::Image& strip, int frameW, int frameH)
{
    writeFile (dir.getChildFile (name), withFrameSize (pngBytes (strip), frameW, frameH));
    std::cout << name << ": " << strip.getWidth() << " x " << strip.getHeight() << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    // A usage error exits with 2.
    if (argc != 2)
    {
        std::cerr << "usage: kg_paint_assets <out>\n";
        return 2;
    }
    // out is resolved against the working directory. The Inter fonts must already be in out/fonts.
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto fontDir = out.getChildFile ("fonts");
    const Fonts fonts { juce::Font (loadTypeface (fontDir.getChildFile ("Inter-Bold.otf"))),
                        juce::Font (loadTypeface (fontDir.getChildFile ("Inter-SemiBold.otf"))),
                        juce::Font (loadTypeface (fontDir.getChildFile ("Inter-Regular.otf"))) };
    const auto images = out.getChildFile ("images");

    // Each frame size is given twice, once to the painter and once to writeStrip. The strips table
    // in contact_sheet.cpp repeats them.
    writeStrip (images, "knob_large.png", paintKnobStrip (blackKnob, 132, 128), 132, 132);
    writeStrip (images, "knob_large_aluminium.png", paintKnobStrip (aluminiumKnob(), 132, 128), 132, 132);
    writeStrip (images, "knob_small.png", paintKnobStrip (smallKnob(), 100, 128), 100, 100);
    writeStrip (images, "knob_level.png", paintKnobStrip (levelKnob(), 140, 127), 140, 140);
    writeStrip (images, "knob_mini.png", paintKnobStrip (miniKnob(), 64, 127), 64, 64);
    writeStrip (images, "switch_mid_boost.png", paintSlideSwitch (178, 71, juce::String::fromUTF8 ("\xe2\x88\x92"), "+", fonts.bold), 178, 71);
    writeStrip (images, "button_rampage.png", paintPushButton (161, 71, "RAMPAGE", fonts.bold), 161, 71);
    writeStrip (images, "led.png", paintLed (54), 54, 54);
    writeStrip (images, "mode_selector.png", paintSegmentSelector (492, 54, { "I", "II", "III", "IV" }, fonts.bold), 492, 54);
    writeStrip (images, "toggle.png", paintToggle (171, 258), 171, 258);

    {
        // Only the panel face is written as JPEG, at quality 0.92. A failed encode returns 1 after
        // the strips are already on disk but before any later file is written.
        juce::MemoryOutputStream jpeg;
        juce::JPEGImageFormat format;
        format.setQuality (0.92f);
        if (! format.writeImageToStream (paintPanelFace (fonts), jpeg))
            return 1;
        writeFile (images.getChildFile ("panel_face.jpg"), jpeg.getMemoryBlock());
    }
    writeFile (images.getChildFile ("logo.png"), pngBytes (paintLogo (fonts)));
    // Both placeholders come from the same call with the same size.
    writeFile (images.getChildFile ("placeholder_64013.png"), pngBytes (paintPlaceholder (134, 128)));
    writeFile (images.getChildFile ("placeholder_64033.png"), pngBytes (paintPlaceholder (134, 128)));
    return 0;
}
