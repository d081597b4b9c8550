/*
 * Paints the fixed 2048 x 512 background of a plugin's panel: brushed metal, corner screws,
 * engraved dividers, a scope window, printed captions and a brand block. Control positions live in
 * one table of fractional rectangles (panelPlaces); placeOf scales them to pixels here so each
 * caption sits beside its control. All texture comes from fixed Random seeds, so every run paints
 * an identical image. Later draws cover earlier ones, so paintPanelFace lays the metal first and
 * the labels last. paintLogo and paintPlaceholder reuse the helpers through supersampled from
 * ControlPainters.
 */
#include "PanelFace.h"

#include "ControlPainters.h"

namespace assets
{
namespace
{
// Pixel size of the face. placeOf multiplies the table's fractions by these, so changing them
// moves every control and caption together; for example, gain's x of 0.395508 * 2048 is about 810.
constexpr int faceW = 2048;
constexpr int faceH = 512;
const juce::Colour labelColour { 0xffdfe4ea };

// Linear search by exact, case-sensitive name; with duplicate names the first entry wins. An
// unknown name asserts in debug builds and otherwise returns an empty rectangle at the origin,
// which puts its caption near the top-left corner.
juce::Rectangle<float> placeOf (const char* name)
{
    for (const auto& p : panelPlaces())
        if (juce::String (p.name) == name)
            return { (float) (p.x * faceW), (float) (p.y * faceH), (float) (p.w * faceW), (float) (p.h * faceH) };
    jassertfalse;
    return {};
}

// Printed text: light ink with a faint shadow, so it reads as screen print on metal.
void label (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
            juce::Justification just = juce::Justification::centred, juce::Colour colour = labelColour)
{
    // The shadow is drawn first, 1.5 px lower, so the ink lands on top of it. Text that overflows
    // its box is not shortened with an ellipsis.
    g.setFont (font);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawText (text, area.translated (0.0f, 1.5f), just, false);
    g.setColour (colour);
    g.drawText (text, area, just, false);
}

// Centres a 300 x 28 box on the control's centre x, with its bottom edge gap pixels above the
// control's top. For gain, top y = 0.179688 * 512, about 92, so the box spans y 64 to 92.
void labelAbove (juce::Graphics& g, const juce::String& text, const char* control, float gap, const juce::Font& font)
{
    const auto r = placeOf (control);
    label (g, text, { r.getCentreX() - 150.0f, r.getY() - gap - 28.0f, 300.0f, 28.0f }, font);
}

// A dark 2 px groove with a faint highlight shifted 2 px right and down, so the line reads as cut
// into the metal.
void engravedLine (juce::Graphics& g, float x0, float y0, float x1, float y1)
{
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawLine (x0, y0, x1, y1, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawLine (x0 + 2.0f, y0 + 2.0f, x1 + 2.0f, y1 + 2.0f, 1.5f);
}

// Head radius 13 px. The shadow is offset down and left, and the diagonal gradient lights the head
// from the top left. The two slots, at angle and angle + 90 degrees, form a cross with a
// half-length of 0.62 * r, about 8 px.
void screw (juce::Graphics& g, juce::Point<float> c, float angle)
{
    const float r = 13.0f;
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (c.x - r - 1, c.y - r + 1, 2 * r + 3, 2 * r + 3);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd9dee3), c.x - r, c.y - r, juce::Colour (0xff4b5158), c.x + r, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    for (float a : { angle, angle + juce::MathConstants<float>::halfPi })
    {
        const juce::Point<float> d { std::cos (a) * r * 0.62f, std::sin (a) * r * 0.62f };
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawLine ({ c - d, c + d }, 3.2f);
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.drawLine ({ c - d + juce::Point<float> (1.0f, 1.5f), c + d + juce::Point<float> (1.0f, 1.5f) }, 1.0f);
    }
}

// The bezel extends 10 px beyond r, and its shadow sits 4 px lower and 3 px wider. A near-black
// rim 2 px wide then frames the radial screen gradient.
void scopeWindow (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto bezel = r.expanded (10.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (bezel.translated (0.0f, 4.0f).expanded (3.0f), 16.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5b626a), 0.0f, bezel.getY(), juce::Colour (0xff15171a), 0.0f, bezel.getBottom(), false));
    g.fillRoundedRectangle (bezel, 14.0f);
    g.setColour (juce::Colour (0xff040607));
    g.fillRoundedRectangle (r.expanded (2.0f), 8.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0d1a1c), r.getCentreX(), r.getCentreY(), juce::Colour (0xff050909), r.getX(), r.getY(), true));
    g.fillRoundedRectangle (r, 7.0f);

    // Graticule: ten by four divisions, the centre lines stronger, with minor ticks on them.
    for (int i = 1; i < 10; ++i)
    {
        // Nine lines split the width into tenths; i == 5 is the centre line and gets the stronger
        // alpha. The scope is about 540 px wide, so each division is about 54 px.
        const float x = r.getX() + r.getWidth() * (float) i / 10.0f;
        g.setColour (juce::Colour (0xff3fd0c0).withAlpha (i == 5 ? 0.28f : 0.12f));
        g.drawLine (x, r.getY() + 4.0f, x, r.getBottom() - 4.0f, 1.2f);
    }
    for (int i = 1; i < 4; ++i)
    {
        // Three lines split the height into quarters; i == 2 is the centre line.
        const float y = r.getY() + r.getHeight() * (float) i / 4.0f;
        g.setColour (juce::Colour (0xff3fd0c0).withAlpha (i == 2 ? 0.28f : 0.12f));
        g.drawLine (r.getX() + 4.0f, y, r.getRight() - 4.0f, y, 1.2f);
    }
    for (int i = 1; i < 50; ++i)
    {
        // Forty-nine minor ticks across the horizontal centre line, five per major division.
        const float x = r.getX() + r.getWidth() * (float) i / 50.0f;
        g.setColour (juce::Colour (0xff3fd0c0).withAlpha (0.3f));
        g.drawLine (x, r.getCentreY() - 4.0f, x, r.getCentreY() + 4.0f, 1.0f);
    }
    // Glass: a soft reflection over the upper half.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), 0.0f, r.getY(), juce::Colours::white.withAlpha (0.0f), 0.0f, r.getCentreY(), false));
    // The reflection gradient fades to nothing at the centre line, and only the upper half is
    // filled.
    g.fillRoundedRectangle (r.withHeight (r.getHeight() * 0.5f), 7.0f);
}

// The grinding wheel with sparks; centre c, wheel radius r. Also the logo's mark.
void wheelMark (juce::Graphics& g, juce::Point<float> c, float r, const juce::Font& letterFont)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // Sparks fan out from the top right of the turning wheel.
    juce::Random sparkSeed (2718);
    for (int i = 0; i < 9; ++i)
    {
        // The angle runs clockwise from straight up: 0.08 pi for i = 0 up to 0.44 pi for i = 8,
        // plus up to 0.02 pi of jitter, which is roughly 14 to 83 degrees. radial is the outward
        // direction in screen coordinates, with y pointing down.
        const float a = (0.08f + 0.045f * (float) i + 0.02f * sparkSeed.nextFloat()) * pi;
        const juce::Point<float> radial { std::sin (a), -std::cos (a) };
        const juce::Point<float> tangent { -std::cos (a), -std::sin (a) };
        // Leaning each spark by 0.35 of the tangent makes it trail off the rim instead of pointing
        // straight out. Normalising keeps the length set only by the factor below.
        auto dir = radial + tangent * 0.35f;
        dir /= dir.getDistanceFromOrigin();
        // Starting at 0.97 r puts each spark's base under the stone, which is painted afterwards,
        // so the sparks seem to leave the rim. Their length is 0.3 to 0.55 r.
        const auto start = c + radial * (r * 0.97f);
        const auto end = start + dir * (r * (0.3f + 0.25f * sparkSeed.nextFloat()));
        // n is perpendicular to dir, and it gives each spark a triangular base 0.06 r wide that
        // tapers to a point at end.
        const juce::Point<float> n { -dir.y, dir.x };
        const float w = r * 0.03f;
        juce::Path spark;
        spark.startNewSubPath (start + n * w);
        spark.lineTo (end);
        spark.lineTo (start - n * w);
        spark.closeSubPath();
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffe08a), start.x, start.y, juce::Colour (0x00ff6a1a), end.x, end.y, false));
        g.fillPath (spark);
    }

    // The stone: a warm ring with a stippled grain, a bevel and a dark hub.
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    // The drop shadow is offset 0.03 r right and 0.06 r down.
    g.fillEllipse (c.x - r + r * 0.03f, c.y - r + r * 0.06f, 2 * r, 2 * r);
    juce::ColourGradient stone (juce::Colour (0xffef7b32), c.x - r * 0.6f, c.y - r * 0.7f, juce::Colour (0xff8f2323), c.x + r * 0.7f, c.y + r * 0.8f, false);
    g.setGradientFill (stone);
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    juce::Random grain (31415);
    // The dot count grows with area: r = 78 gives 486 dots and r = 200 gives 3200.
    for (int i = 0; i < (int) (r * r * 0.08f); ++i)
    {
        // Distances run from 0.62 r to 0.98 r, so the hub at 0.6 r does not cover the grain. The
        // square root spreads the dots evenly by area instead of bunching them at the inner edge.
        const float a = grain.nextFloat() * 2 * pi, d = r * (0.62f + 0.36f * std::sqrt (grain.nextFloat()));
        const float dot = r * (0.006f + 0.012f * grain.nextFloat());
        g.setColour ((grain.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (0.18f));
        g.fillEllipse (c.x + d * std::cos (a) - dot, c.y + d * std::sin (a) - dot, 2 * dot, 2 * dot);
    }
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.5f), c.x - r, c.y - r, juce::Colours::black.withAlpha (0.5f), c.x + r, c.y + r, false));
    // The bevel stroke is light at the top left and dark at the bottom right, matching the
    // lighting of the screws and the panel edges.
    g.drawEllipse (c.x - r, c.y - r, 2 * r, 2 * r, r * 0.04f);
    const float hub = r * 0.6f;
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (c.x - hub - r * 0.02f, c.y - hub + r * 0.03f, 2 * hub + r * 0.04f, 2 * hub + r * 0.04f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a4047), c.x, c.y - hub, juce::Colour (0xff121417), c.x, c.y + hub, false));
    g.fillEllipse (c.x - hub, c.y - hub, 2 * hub, 2 * hub);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawEllipse (c.x - hub, c.y - hub, 2 * hub, 2 * hub, r * 0.02f);
    // The letter is 1.55 times the hub radius tall. Its box sits 0.02 hub higher than the hub.
    g.setFont (letterFont.withHeight (hub * 1.55f));
    g.setColour (juce::Colour (0xfff4f1ea));
    g.drawText ("G", juce::Rectangle<float> (c.x - hub, c.y - hub * 0.98f, 2 * hub, 2 * hub), juce::Justification::centred, false);
}
} // namespace

// Entries are name, x, y, w and h, each a fraction of the face. Knobs are square in pixels: gain
// is 0.08398 * 2048 = 0.3359 * 512, about 172 px. The static table is built once, on the first
// call.
const std::vector<PanelPlace>& panelPlaces()
{
    static const std::vector<PanelPlace> places {
        { "gain", 0.395508, 0.179688, 0.08398, 0.3359 },
        { "sustain", 0.395508, 0.617188, 0.08398, 0.3359 },
        { "mode", 0.106445, 0.697, 0.239258, 0.105469 },
        { "voice", 0.547852, 0.152344, 0.0566406, 0.226562 },
        { "high_boost", 0.638672, 0.152344, 0.0566406, 0.226562 },
        { "mid_boost", 0.125977, 0.824219, 0.0859375, 0.140625 },
        { "attraction", 0.758789, 0.152344, 0.0566406, 0.226562 },
        { "rampage_on", 0.239258, 0.824219, 0.0859375, 0.140625 },
        { "bright_on", 0.711914, 0.152344, 0.03125, 0.15625 },
        { "hpf_on", 0.548828, 0.515625, 0.03125, 0.15625 },
        { "hpf_led", 0.581055, 0.449219, 0.0273438, 0.109375 },
        { "hpf_freq", 0.539062, 0.695312, 0.0507812, 0.203125 },
        { "lpf_on", 0.651367, 0.515625, 0.03125, 0.15625 },
        { "lpf_led", 0.683594, 0.449219, 0.0273438, 0.109375 },
        { "lpf_freq", 0.641602, 0.695312, 0.0507812, 0.203125 },
        { "level", 0.741211, 0.589844, 0.0761719, 0.304688 },
        { "scope", 0.0966797, 0.265625, 0.263672, 0.398438 },
    };
    return places;
}

juce::Image paintPanelFace (const Fonts& fonts)
{
    // An RGB image has no alpha, so the face is fully opaque; the true argument clears it before
    // painting.
    juce::Image face (juce::Image::RGB, faceW, faceH, true, juce::SoftwareImageType());
    juce::Graphics g (face);
    const float w = (float) faceW, h = (float) faceH;

    // Anodised aluminium: a dark vertical fade under fine horizontal brushing.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff30353b), 0.0f, 0.0f, juce::Colour (0xff1a1d21), 0.0f, h, false));
    g.fillAll();
    juce::Random brush (1977);
    // 9000 one-pixel-tall strokes, 80 to 580 px long, with alpha 0.018 to 0.048. Starts range from
    // -5% to 105% of the width, so strokes also run in from the left edge.
    for (int i = 0; i < 9000; ++i)
    {
        const float y = brush.nextFloat() * h, x = brush.nextFloat() * w * 1.1f - w * 0.05f;
        const float len = 80.0f + brush.nextFloat() * 500.0f;
        g.setColour ((brush.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (0.018f + brush.nextFloat() * 0.03f));
        g.fillRect (x, y, len, 1.0f);
    }
    // A wide soft sheen across the upper third, and the bevelled edge.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.06f), 0.0f, 0.0f, juce::Colours::white.withAlpha (0.0f), 0.0f, h * 0.45f, false));
    g.fillRect (0.0f, 0.0f, w, h * 0.45f);
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    // Light top and left edges of 3 px and dark bottom and right edges of 4 px give a bevel lit
    // from the top left.
    g.fillRect (0.0f, 0.0f, w, 3.0f);
    g.fillRect (0.0f, 0.0f, 3.0f, h);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (0.0f, h - 4.0f, w, 4.0f);
    g.fillRect (w - 4.0f, 0.0f, 4.0f, h);

    // Screws sit 34 px in from each corner, each with its own slot angle so they don't look
    // copied.
    for (auto [x, y, a] : { std::tuple { 34.0f, 34.0f, 0.3f }, { 34.0f, h - 34.0f, 1.1f }, { w - 34.0f, h - 34.0f, 0.7f }, { w - 34.0f, 34.0f, 0.1f } })
        screw (g, { x, y }, a);

    // Sections: scope and drive, overdrive and fuzz, tone and filters, brand.
    engravedLine (g, 776.0f, 44.0f, 776.0f, h - 44.0f);
    engravedLine (g, 1016.0f, 44.0f, 1016.0f, h - 44.0f);
    engravedLine (g, 1706.0f, 44.0f, 1706.0f, h - 44.0f);
    engravedLine (g, 1040.0f, 206.0f, 1490.0f, 206.0f);

    // The scope top is about 136 px down, which leaves room above it for the two title lines.
    const auto scope = placeOf ("scope");
    scopeWindow (g, scope);

    const auto title = fonts.bold.withHeight (54.0f).withExtraKerningFactor (0.16f);
    label (g, "GRINDSTONE", { scope.getX() - 6.0f, 38.0f, 560.0f, 60.0f }, title, juce::Justification::centredLeft);
    const auto small = fonts.semiBold.withHeight (17.0f).withExtraKerningFactor (0.22f);
    label (g, "DUAL-STAGE DISTORTION", { scope.getX(), 96.0f, 540.0f, 22.0f }, small, juce::Justification::centredLeft,
           juce::Colour (0xffff8a2a));

    const auto caption = fonts.semiBold.withHeight (22.0f).withExtraKerningFactor (0.18f);
    const auto mode = placeOf ("mode");
    // The box runs from x 60 to 16 px left of the control and is right-justified, so the caption
    // ends just before the control.
    label (g, "MODE", { 60.0f, mode.getY(), mode.getX() - 76.0f, mode.getHeight() }, caption, juce::Justification::centredRight);
    const auto mid = placeOf ("mid_boost");
    label (g, "MID", { 60.0f, mid.getY(), mid.getX() - 76.0f, mid.getHeight() }, caption, juce::Justification::centredRight);

    // The gap values differ per control, so each caption clears its control's outline by the
    // amount chosen for it.
    labelAbove (g, "GAIN", "gain", 0.0f, caption);
    labelAbove (g, "SUSTAIN", "sustain", 0.0f, caption);
    labelAbove (g, "VOICE", "voice", 4.0f, caption);
    labelAbove (g, "CLANG", "high_boost", 4.0f, caption);
    labelAbove (g, "BRIGHT", "bright_on", 4.0f, caption);
    labelAbove (g, "SHARPNESS", "attraction", 4.0f, caption);
    labelAbove (g, "MAKEUP", "level", 2.0f, caption);

    // The union of each switch with its LED centres the header over both. The fixed y of 212 sits
    // just below the line at 206.
    const auto hpf = placeOf ("hpf_on").getUnion (placeOf ("hpf_led"));
    const auto lpf = placeOf ("lpf_on").getUnion (placeOf ("lpf_led"));
    label (g, "HIGH PASS", { hpf.getCentreX() - 110.0f, 212.0f, 220.0f, 24.0f }, caption);
    label (g, "LOW PASS", { lpf.getCentreX() - 110.0f, 212.0f, 220.0f, 24.0f }, caption);
    const auto tiny = fonts.semiBold.withHeight (16.0f).withExtraKerningFactor (0.2f);
    for (const char* name : { "hpf_freq", "lpf_freq" })
    {
        const auto r = placeOf (name);
        // FREQ goes 4 px under each filter knob.
        label (g, "FREQ", { r.getCentreX() - 60.0f, r.getBottom() + 4.0f, 120.0f, 22.0f }, tiny);
    }
    for (const char* name : { "hpf_on", "lpf_on", "bright_on" })
    {
        // ON goes 2 px under each switch, in a dimmer grey than the other captions.
        const auto r = placeOf (name);
        label (g, "ON", { r.getCentreX() - 30.0f, r.getBottom() + 2.0f, 60.0f, 20.0f }, tiny, juce::Justification::centred,
               juce::Colour (0xff9aa3ac));
    }

    // Brand block.
    wheelMark (g, { 1868.0f, 170.0f }, 78.0f, fonts.bold);
    label (g, "KORVANE", { 1716.0f, 300.0f, 304.0f, 44.0f }, fonts.bold.withHeight (38.0f).withExtraKerningFactor (0.24f));
    label (g, "AUDIO INSTRUMENTS", { 1716.0f, 346.0f, 304.0f, 22.0f }, tiny, juce::Justification::centred, juce::Colour (0xff9aa3ac));
    return face;
}

juce::Image paintLogo (const Fonts& fonts)
{
    // The centre sits left of and below the middle of the square, leaving more room for the sparks
    // to the upper right.
    return supersampled (512, 512, [&] (juce::Graphics& g) { wheelMark (g, { 226.0f, 286.0f }, 200.0f, fonts.bold); });
}

juce::Image paintPlaceholder (int width, int height)
{
    return supersampled (width, height, [&] (juce::Graphics& g) {
        // An 8 px inset panel with a border and a single horizontal line across its middle.
        const auto r = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (8.0f);
        g.setColour (juce::Colour (0xff2c353e));
        g.fillRoundedRectangle (r, 10.0f);
        g.setColour (juce::Colour (0xff708499));
        g.drawRoundedRectangle (r.reduced (1.0f), 9.0f, 2.0f);
        g.drawLine (r.getX() + 20.0f, r.getCentreY(), r.getRight() - 20.0f, r.getCentreY(), 2.0f);
    });
}
} // namespace assets
