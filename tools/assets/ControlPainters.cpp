/*
 * Paints the panel's control graphics as vertical strips of equal-sized frames: a knob swept
 * across its travel, two-state slide switches, push buttons, toggles and LEDs, and a segment
 * selector with one frame per label. Each frame is painted by a lambda at twice its size through
 * supersampled, which box-filters it down, and stackFrames then stacks the frames top to bottom in
 * order. The helpers share one geometry: angles run clockwise from straight up, as in polar and
 * JUCE's pie segments, and light comes from lightAngle, so highlights sit top left and shadows
 * fall down and right. In two-state strips, frame 0 is off or left and frame 1 is on or right.
 */
#include "ControlPainters.h"

#include <cmath>

namespace assets
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The light falls from the top left, as on the panel face.
constexpr float lightAngle = -0.25f * pi;

// Angle 0 points straight up and angles grow clockwise on screen. For example, angle π/2 with
// radius 10 around (50, 50) gives (60, 50).
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void fillCircle (juce::Graphics& g, juce::Point<float> c, float r)
{
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
}

juce::ColourGradient vertical (juce::Colour top, juce::Colour bottom, float y0, float y1)
{
    return juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false);
}

juce::ColourGradient radial (juce::Colour inner, juce::Point<float> c, juce::Colour outer, float r)
{
    // Radial gradient centred on c that reaches `outer` at distance r in every direction.
    return juce::ColourGradient (inner, c, outer, c.translated (r, 0.0f), true);
}

// Soft shadow below a round or rounded part: a few widening layers of low alpha.
void softShadow (juce::Graphics& g, juce::Rectangle<float> area, float corner, float spread, float alpha, juce::Point<float> offset)
{
    // Layers are drawn widest first, each at alpha / 6. A point inside all six layers gets the
    // whole stack, while a point near the outer edge gets only the widest one, so the darkness
    // fades out over `spread`. With spread 6 the layers grow by 6, 5, … 1.
    constexpr int layers = 6;
    for (int i = layers; i >= 1; --i)
    {
        const float grow = spread * (float) i / layers;
        g.setColour (juce::Colours::black.withAlpha (alpha / layers));
        g.fillRoundedRectangle (area.translated (offset.x, offset.y).expanded (grow), corner + grow);
    }
}

// Text that glows: wide faint copies under the sharp one.
void glowText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour, float glow)
{
    for (int i = 0; i < 8; ++i)
    {
        // Eight copies at 45° steps on a circle of radius `glow`, each at 10% alpha, overlap into
        // a halo before the sharp text is drawn on top.
        const float a = (float) i * pi / 4.0f;
        g.setColour (colour.withAlpha (0.10f));
        g.drawText (text, area.translated (glow * std::cos (a), glow * std::sin (a)), juce::Justification::centred, false);
    }
    g.setColour (colour);
    g.drawText (text, area, juce::Justification::centred, false);
}

void paintKnob (juce::Graphics& g, const KnobStyle& s, float size, float angle)
{
    // Every size scales with r, half the frame size. `angle` is the pointer's angle in the polar
    // convention.
    const float r = size * 0.5f;
    const juce::Point<float> c { r, r };

    // Scale dots, fixed to the panel.
    for (int k = 0; k < s.ticks; ++k)
    {
        // The dots are spread evenly from knobStartAngle to knobEndAngle, with the first and last
        // on the ends. They ignore `angle`, so every frame shows them in the same place. The two
        // end dots are drawn larger and brighter.
        const float a = knobStartAngle + (knobEndAngle - knobStartAngle) * (float) k / (float) (s.ticks - 1);
        const bool end = k == 0 || k == s.ticks - 1;
        g.setColour (juce::Colour (0xffc9d0d7).withAlpha (end ? 0.95f : 0.7f));
        fillCircle (g, polar (c, 0.92f * r, a), (end ? 0.035f : 0.024f) * r);
    }

    // Cast shadow, slightly below.
    {
        // The shadow's centre is moved down by 0.06r. It is black at 65% alpha, 45% at 78% of the
        // radius, and transparent at 0.88r.
        juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.65f), c.translated (0, 0.06f * r),
                                     juce::Colours::transparentBlack, c.translated (0.88f * r, 0.06f * r), true);
        shadow.addColour (0.78, juce::Colours::black.withAlpha (0.45f));
        g.setGradientFill (shadow);
        fillCircle (g, c.translated (0, 0.06f * r), 0.88f * r);
    }

    // Knurled skirt: ridges turn with the knob and catch the light by their direction.
    const float skirt = s.skirtRadius * r;
    g.setGradientFill (vertical (s.skirtTop, s.skirtBottom, c.y - skirt, c.y + skirt));
    fillCircle (g, c, skirt);
    const float inner = (s.capRadius + 0.035f) * r;
    for (int j = 0; j < s.ridges; ++j)
    {
        // Each ridge's angle includes `angle`, so the ridges rotate from frame to frame, but `lit`
        // compares that angle with the fixed light: 1 when facing lightAngle, 0 when facing away.
        // Squared into an alpha of 0.10 to 0.65, ridges facing the light shine and far ones fade.
        const float a = angle + 2.0f * pi * (float) j / (float) s.ridges;
        const float lit = 0.5f + 0.5f * std::cos (a - lightAngle);
        // Each ridge's half-width is 42% of half its angular slot, so ridges cover 84% of the
        // circle at the inner radius and taper to 80% of that at the skirt edge. With 24 ridges
        // the slot is 15° and half is about 3.2°.
        const float half = pi / (float) s.ridges * 0.42f;
        juce::Path ridge;
        ridge.startNewSubPath (polar (c, inner, a - half));
        ridge.lineTo (polar (c, skirt - 0.01f * r, a - half * 0.8f));
        ridge.lineTo (polar (c, skirt - 0.01f * r, a + half * 0.8f));
        ridge.lineTo (polar (c, inner, a + half));
        ridge.closeSubPath();
        g.setColour (s.ridgeLight.withAlpha (0.10f + 0.55f * lit * lit));
        g.fillPath (ridge);
    }
    {
        // Diagonal rim stroke, light at the top left and dark at the bottom right.
        juce::ColourGradient rim (juce::Colours::white.withAlpha (0.45f), c.x - skirt, c.y - skirt,
                                  juce::Colours::black.withAlpha (0.6f), c.x + skirt, c.y + skirt, false);
        g.setGradientFill (rim);
        g.drawEllipse (c.x - skirt, c.y - skirt, 2 * skirt, 2 * skirt, 0.02f * r);
    }

    // The cap, lit from the top left, with a shadow on the skirt and a bevelled edge.
    const float cap = s.capRadius * r;
    // Shadow of the cap on the skirt, nudged down and right and a little larger than the cap.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    fillCircle (g, c.translated (0.01f * r, 0.03f * r), cap + 0.02f * r);
    // The highlight's centre is moved up and left toward the light. The gradient reaches capDark
    // at 1.45 cap radii, beyond the cap's edge, so no hard ring shows.
    g.setGradientFill (radial (s.capLight, c.translated (-0.3f * cap, -0.38f * cap), s.capDark, 1.45f * cap));
    fillCircle (g, c, cap);
    {
        // Thin ring just inside the cap edge, white at the top and black at the bottom, giving a
        // bevelled look.
        juce::ColourGradient bevel (juce::Colours::white.withAlpha (0.35f), c.x, c.y - cap,
                                    juce::Colours::black.withAlpha (0.35f), c.x, c.y + cap, false);
        g.setGradientFill (bevel);
        g.drawEllipse (c.x - cap + 0.015f * r, c.y - cap + 0.015f * r, 2 * cap - 0.03f * r, 2 * cap - 0.03f * r, 0.03f * r);
    }

    // Spun metal insert: concentric grain and two fixed sheens facing the light.
    if (s.insertRadius > 0.0f)
    {
        // Reached only with a positive insertRadius; otherwise the cap stays plain. A dark ring
        // just outside the insert sets it into the cap.
        const float ins = s.insertRadius * r;
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawEllipse (c.x - ins - 0.01f * r, c.y - ins - 0.01f * r, 2 * ins + 0.02f * r, 2 * ins + 0.02f * r, 0.025f * r);
        g.setGradientFill (radial (s.insertLight, c.translated (-0.35f * ins, -0.4f * ins), s.insertDark, 1.6f * ins));
        fillCircle (g, c, ins);
        // 35 rings at radii from 1/36 to 35/36 of the insert, alternating white and black at 5%
        // alpha, imitate spun grain.
        for (int i = 1; i < 36; ++i)
        {
            const float rr = ins * (float) i / 36.0f;
            g.setColour ((i % 2 == 0 ? juce::Colours::white : juce::Colours::black).withAlpha (0.05f));
            g.drawEllipse (c.x - rr, c.y - rr, 2 * rr, 2 * rr, 0.006f * r);
        }
        for (float sheen : { lightAngle, lightAngle + pi })
        {
            juce::Path wedge;
            // Two wedges of ±0.35 rad, one toward the light and one opposite, stay fixed in every
            // frame. The one facing the light is brighter (38% against 18%), and both fade to
            // nothing at the insert edge.
            wedge.addPieSegment (c.x - ins, c.y - ins, 2 * ins, 2 * ins, sheen - 0.35f, sheen + 0.35f, 0.0f);
            g.setGradientFill (radial (juce::Colours::white.withAlpha (sheen == lightAngle ? 0.38f : 0.18f), c,
                                       juce::Colours::white.withAlpha (0.0f), ins));
            g.fillPath (wedge);
        }
    }

    // The pointer: a shadowed line from near the centre to the cap's edge, and a dot on the skirt.
    const auto from = polar (c, 0.12f * r, angle);
    // The line runs from 0.12r out to 0.07r short of the cap edge.
    const auto to = polar (c, (s.capRadius - 0.07f) * r, angle);
    // Shadow offset, down and to the right; the dot's shadow uses half of it.
    const juce::Point<float> drop { 0.012f * r, 0.03f * r };
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawLine ({ from + drop, to + drop }, 0.09f * r);
    // A coloured stroke, then a thinner white stroke down its middle as a highlight.
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);
    g.setColour (pointerColour);
    g.strokePath (line, juce::PathStrokeType (0.075f * r, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.strokePath (line, juce::PathStrokeType (0.022f * r, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // Indicator dot on the skirt, 0.05r inside its edge, at the pointer's angle.
    const auto dot = polar (c, (s.skirtRadius - 0.05f) * r, angle);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    fillCircle (g, dot + drop * 0.5f, 0.045f * r);
    g.setColour (pointerColour);
    fillCircle (g, dot, 0.038f * r);
}
} // namespace

juce::Image supersampled (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    // Painted at twice the size through a 2x transform, so each paint lambda works in output
    // coordinates.
    juce::Image big (juce::Image::ARGB, width * 2, height * 2, true, juce::SoftwareImageType());
    {
        juce::Graphics g (big);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        paint (g);
    }
    juce::Image out (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    const juce::Image::BitmapData src (big, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Premultiplied bytes average correctly.
            uint32_t sum[4] = {};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const uint8_t* p = src.getPixelPointer (2 * x + dx, 2 * y + dy);
                    for (int k = 0; k < 4; ++k)
                        sum[k] += p[k];
                }
            uint8_t* q = dst.getPixelPointer (x, y);
            // Each byte is the mean of its 2x2 block, rounded to nearest by the +2: 255, 255, 0, 0
            // gives (510 + 2) / 4 = 128. The same sum is taken for every byte, so channel order
            // does not matter.
            for (int k = 0; k < 4; ++k)
                q[k] = (uint8_t) ((sum[k] + 2) / 4);
        }
    return out;
}

juce::Image stackFrames (const std::vector<juce::Image>& frames)
{
    // All frames are taken to have the first frame's size. Frame i lands at y = h * i, so a strip
    // of n frames is n times as tall as one frame.
    const int w = frames.front().getWidth(), h = frames.front().getHeight();
    juce::Image strip (juce::Image::ARGB, w, h * (int) frames.size(), true, juce::SoftwareImageType());
    juce::Graphics g (strip);
    for (size_t i = 0; i < frames.size(); ++i)
        g.drawImageAt (frames[i], 0, h * (int) i);
    return strip;
}

juce::Image paintKnobStrip (const KnobStyle& style, int frameSize, int numFrames)
{
    std::vector<juce::Image> frames;
    for (int i = 0; i < numFrames; ++i)
    {
        // Frame 0 sits at knobStartAngle and the last frame at knobEndAngle, with the rest evenly
        // between. With 5 frames they sit at 0, 1/4, 1/2, 3/4 and all of the travel.
        const float angle = knobStartAngle + (knobEndAngle - knobStartAngle) * (float) i / (float) (numFrames - 1);
        // The lambda captures `angle` by reference; this works because supersampled calls it
        // before the loop moves on.
        frames.push_back (supersampled (frameSize, frameSize, [&] (juce::Graphics& g) { paintKnob (g, style, (float) frameSize, angle); }));
    }
    return stackFrames (frames);
}

juce::Image paintSlideSwitch (int width, int height, const juce::String& leftLabel, const juce::String& rightLabel,
                              const juce::Font& font)
{
    std::vector<juce::Image> frames;
    // Frame 0 has the block on the left, frame 1 on the right.
    for (int position = 0; position < 2; ++position)
        frames.push_back (supersampled (width, height, [&] (juce::Graphics& g) {
            const float w = (float) width, h = (float) height;
            // Label columns h * 0.42 wide sit at both ends, and the slot fills the width between
            // them.
            const float labelW = h * 0.42f;
            const juce::Rectangle<float> slot (labelW, h * 0.24f, w - 2 * labelW, h * 0.52f);

            g.setFont (font.withHeight (h * 0.34f));
            for (int side = 0; side < 2; ++side)
            {
                const juce::Rectangle<float> area (side == 0 ? 0.0f : w - labelW, 0.0f, labelW, h);
                // The label on the block's side is drawn bright and the other dim.
                const bool active = side == position;
                g.setColour (active ? juce::Colour (0xffeef1f4) : juce::Colour (0xff7d868f));
                g.drawText (side == 0 ? leftLabel : rightLabel, area, juce::Justification::centred, false);
            }

            // The slot: a dark recess with an inner shadow along its top edge.
            g.setColour (juce::Colours::white.withAlpha (0.12f));
            // A faint light edge, 1 px lower and a little larger than the slot, then the slot
            // gradient, darkest at the top, together read as a recess.
            g.fillRoundedRectangle (slot.translated (0, 1.0f).expanded (1.5f), h * 0.12f);
            g.setGradientFill (vertical (juce::Colour (0xff07080a), juce::Colour (0xff1d2024), slot.getY(), slot.getBottom()));
            g.fillRoundedRectangle (slot, h * 0.1f);

            // The slider block: brushed metal with grip ridges, its shadow towards the bottom right.
            const float capW = slot.getWidth() * 0.48f;
            // The block takes 48% of the slot width, sits 2 px in from the slot end on its
            // position's side, and overhangs the slot at top and bottom.
            const juce::Rectangle<float> cap (position == 0 ? slot.getX() + 2.0f : slot.getRight() - capW - 2.0f,
                                              h * 0.12f, capW, h * 0.76f);
            softShadow (g, cap, h * 0.08f, h * 0.06f, 0.5f, { 1.0f, 2.5f });
            g.setGradientFill (vertical (juce::Colour (0xffdfe3e7), juce::Colour (0xff6d747b), cap.getY(), cap.getBottom()));
            g.fillRoundedRectangle (cap, h * 0.08f);
            const int ridges = 7;
            for (int i = 0; i < ridges; ++i)
            {
                // Seven grooves spread from 20% to 80% of the block width. Each groove is a dark
                // bar with a lighter bar just to its right.
                const float x = cap.getX() + cap.getWidth() * (0.2f + 0.6f * (float) i / (ridges - 1));
                g.setColour (juce::Colours::black.withAlpha (0.35f));
                g.fillRect (x, cap.getY() + h * 0.14f, h * 0.03f, cap.getHeight() - h * 0.28f);
                g.setColour (juce::Colours::white.withAlpha (0.5f));
                g.fillRect (x + h * 0.03f, cap.getY() + h * 0.14f, h * 0.02f, cap.getHeight() - h * 0.28f);
            }
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            // Highlight along the block's top edge, then an outline around it.
            g.drawLine (cap.getX() + h * 0.08f, cap.getY() + 1.0f, cap.getRight() - h * 0.08f, cap.getY() + 1.0f, 1.2f);
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.drawRoundedRectangle (cap, h * 0.08f, 1.0f);
        }));
    return stackFrames (frames);
}

juce::Image paintPushButton (int width, int height, const juce::String& text, const juce::Font& font)
{
    std::vector<juce::Image> frames;
    // Frame 0 is released and frame 1 pressed.
    for (int on = 0; on < 2; ++on)
        frames.push_back (supersampled (width, height, [&] (juce::Graphics& g) {
            const float w = (float) width, h = (float) height;
            const juce::Rectangle<float> bezel (3.0f, 4.0f, w - 6.0f, h - 8.0f);
            softShadow (g, bezel, h * 0.16f, h * 0.06f, 0.5f, { 0.0f, 2.0f });
            g.setGradientFill (vertical (juce::Colour (0xffaeb5bc), juce::Colour (0xff3b4047), bezel.getY(), bezel.getBottom()));
            g.fillRoundedRectangle (bezel, h * 0.16f);
            // The bezel is inset 3 px at the sides and 4 px at top and bottom to leave room for
            // its shadow. The well is a recess inside it.
            const auto well = bezel.reduced (h * 0.07f);
            g.setColour (juce::Colour (0xff0b0c0e));
            g.fillRoundedRectangle (well, h * 0.12f);

            // The cap sits lower and darker when pressed; its lamp strip lights with it.
            const auto cap = well.reduced (h * 0.05f).translated (0.0f, on ? 1.5f : 0.0f);
            g.setGradientFill (vertical (on ? juce::Colour (0xff2f2a28) : juce::Colour (0xff4a4f56),
                                         on ? juce::Colour (0xff161312) : juce::Colour (0xff23272b), cap.getY(), cap.getBottom()));
            g.fillRoundedRectangle (cap, h * 0.1f);
            // Only the raised cap gets the top highlight.
            if (! on)
            {
                g.setColour (juce::Colours::white.withAlpha (0.22f));
                g.drawLine (cap.getX() + h * 0.12f, cap.getY() + 1.2f, cap.getRight() - h * 0.12f, cap.getY() + 1.2f, 1.2f);
            }
            // Lamp strip near the bottom of the cap, centred and 60% of the cap's width.
            const auto lamp = juce::Rectangle<float> (cap.getX() + cap.getWidth() * 0.2f, cap.getBottom() - h * 0.14f,
                                                      cap.getWidth() * 0.6f, h * 0.06f);
            if (on)
            {
                // Four layers at 12% alpha, each 1.5 px wider than the last, drawn widest first,
                // build the lamp's glow.
                for (int i = 4; i >= 1; --i)
                {
                    g.setColour (pointerColour.withAlpha (0.12f));
                    g.fillRoundedRectangle (lamp.expanded ((float) i * 1.5f), h * 0.05f + (float) i);
                }
            }
            g.setColour (on ? pointerColour.brighter (0.3f) : juce::Colour (0xff3a2a22));
            g.fillRoundedRectangle (lamp, h * 0.03f);

            g.setFont (font.withHeight (h * 0.27f).withExtraKerningFactor (0.12f));
            // The text sits above the lamp strip. When on, it glows in the pointer colour; when
            // off, it is drawn as engraved text with a shadow 1 px below.
            const auto textArea = cap.withTrimmedBottom (h * 0.14f);
            if (on)
                glowText (g, text, textArea, pointerColour.brighter (0.2f), 1.6f);
            else
            {
                g.setColour (juce::Colours::black.withAlpha (0.6f));
                g.drawText (text, textArea.translated (0, 1.0f), juce::Justification::centred, false);
                g.setColour (juce::Colour (0xffa3abb3));
                g.drawText (text, textArea, juce::Justification::centred, false);
            }
        }));
    return stackFrames (frames);
}

juce::Image paintSegmentSelector (int width, int height, const juce::StringArray& labels, const juce::Font& font)
{
    std::vector<juce::Image> frames;
    // One frame per label, with frame i showing label i selected.
    const int n = labels.size();
    for (int selected = 0; selected < n; ++selected)
        frames.push_back (supersampled (width, height, [&] (juce::Graphics& g) {
            const float w = (float) width, h = (float) height;
            const juce::Rectangle<float> tray (1.0f, 2.0f, w - 2.0f, h - 4.0f);
            g.setColour (juce::Colour (0xff08090b));
            g.fillRoundedRectangle (tray, h * 0.16f);
            g.setColour (juce::Colours::white.withAlpha (0.14f));
            g.drawRoundedRectangle (tray.translated (0, 1.0f), h * 0.16f, 1.0f);

            // The segments split the tray width evenly, then each is inset 3 px on every side.
            // With w = 120 and three labels, each segment is 118 / 3, about 39.3 px.
            const float seg = (w - 2.0f) / (float) n;
            for (int i = 0; i < n; ++i)
            {
                const bool on = i == selected;
                auto b = juce::Rectangle<float> (1.0f + seg * (float) i, 2.0f, seg, h - 4.0f).reduced (3.0f, 3.0f);
                if (on)
                    b = b.translated (0.0f, 1.0f);
                // The selected segment sits 1 px lower, in its own gradient and without the top
                // highlight, as if pressed in.
                g.setGradientFill (vertical (on ? juce::Colour (0xff1e1b1a) : juce::Colour (0xff4c5259),
                                             on ? juce::Colour (0xff2b2725) : juce::Colour (0xff25292e), b.getY(), b.getBottom()));
                g.fillRoundedRectangle (b, h * 0.1f);
                if (! on)
                {
                    g.setColour (juce::Colours::white.withAlpha (0.2f));
                    g.drawLine (b.getX() + 4.0f, b.getY() + 1.0f, b.getRight() - 4.0f, b.getY() + 1.0f, 1.0f);
                }
                // Lamp centred in the segment, 36% of the segment's width, just above its bottom.
                const auto lamp = juce::Rectangle<float> (b.getCentreX() - seg * 0.18f, b.getBottom() - h * 0.16f, seg * 0.36f, h * 0.06f);
                if (on)
                    for (int k = 3; k >= 1; --k)
                    {
                        g.setColour (pointerColour.withAlpha (0.14f));
                        g.fillRoundedRectangle (lamp.expanded ((float) k * 1.3f), h * 0.04f + (float) k);
                    }
                g.setColour (on ? pointerColour.brighter (0.3f) : juce::Colour (0xff34261f));
                g.fillRoundedRectangle (lamp, h * 0.03f);

                g.setFont (font.withHeight (h * 0.36f).withExtraKerningFactor (0.08f));
                const auto textArea = b.withTrimmedBottom (h * 0.14f);
                if (on)
                    glowText (g, labels[i], textArea, pointerColour.brighter (0.2f), 1.4f);
                else
                {
                    g.setColour (juce::Colours::black.withAlpha (0.6f));
                    g.drawText (labels[i], textArea.translated (0, 1.0f), juce::Justification::centred, false);
                    g.setColour (juce::Colour (0xffaab2ba));
                    g.drawText (labels[i], textArea, juce::Justification::centred, false);
                }
            }
        }));
    return stackFrames (frames);
}

juce::Image paintToggle (int width, int height)
{
    std::vector<juce::Image> frames;
    for (int on = 0; on < 2; ++on)
        frames.push_back (supersampled (width, height, [&] (juce::Graphics& g) {
            const float w = (float) width, h = (float) height;
            const juce::Point<float> c { w * 0.5f, h * 0.5f };
            // The nut's radius is 36% of the width and the lever's length is 40% of the height, so
            // the frame height sets how far the lever reaches.
            const float nut = w * 0.36f;

            // Hex nut with a washer below it.
            softShadow (g, { c.x - nut, c.y - nut, 2 * nut, 2 * nut }, nut, nut * 0.15f, 0.55f, { 2.0f, 4.0f });
            // Round washer first, then the hex nut at 0.86 of the nut radius. k = 0 puts a vertex
            // straight up, since polar starts there.
            g.setGradientFill (radial (juce::Colour (0xffc3c9cf), c.translated (-nut * 0.4f, -nut * 0.4f), juce::Colour (0xff3e444a), nut * 1.9f));
            fillCircle (g, c, nut);
            juce::Path hex;
            for (int k = 0; k < 6; ++k)
            {
                const auto p = polar (c, nut * 0.86f, (float) k * pi / 3.0f);
                k == 0 ? hex.startNewSubPath (p) : hex.lineTo (p);
            }
            hex.closeSubPath();
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeef1f4), c.x - nut, c.y - nut,
                                                     juce::Colour (0xff50575e), c.x + nut, c.y + nut, false));
            g.fillPath (hex);
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.strokePath (hex, juce::PathStrokeType (1.2f));
            // Small round boss in the nut's centre, where the lever starts.
            g.setGradientFill (radial (juce::Colour (0xff9aa1a8), c.translated (-nut * 0.2f, -nut * 0.2f), juce::Colour (0xff2a2e33), nut * 0.7f));
            fillCircle (g, c, nut * 0.45f);

            // The bat lever, foreshortened; its tip is a ball. On, it points down at the "ON"
            // legend the panel prints below the toggle.
            const float dir = on ? 1.0f : -1.0f;
            const float len = h * 0.40f;
            // dir +1 sends the tip down the screen, because y grows downward; -1 sends it up.
            const juce::Point<float> tip { c.x, c.y + dir * len };
            const float baseW = nut * 0.42f, tipW = nut * 0.26f;
            juce::Path lever;
            lever.startNewSubPath (c.x - baseW, c.y);
            lever.lineTo (tip.x - tipW, tip.y);
            lever.lineTo (tip.x + tipW, tip.y);
            lever.lineTo (c.x + baseW, c.y);
            lever.closeSubPath();
            // A disc at the base rounds the lever where it leaves the nut. The shadow copy also
            // takes in the ball and is drawn shifted right and down.
            lever.addEllipse (c.x - baseW, c.y - baseW, 2 * baseW, 2 * baseW);
            const float ball = nut * 0.36f;
            juce::Path shadowPath (lever);
            shadowPath.addEllipse (tip.x - ball, tip.y - ball, 2 * ball, 2 * ball);
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.fillPath (shadowPath, juce::AffineTransform::translation (w * 0.06f, w * 0.08f));

            // Horizontal chrome gradient across the lever's base width, brightest at 35% from its
            // left edge.
            juce::ColourGradient chrome (juce::Colour (0xff4a5057), c.x - baseW, 0.0f, juce::Colour (0xff3a3f45), c.x + baseW, 0.0f, false);
            chrome.addColour (0.35, juce::Colour (0xfff4f6f8));
            chrome.addColour (0.55, juce::Colour (0xffaab1b8));
            g.setGradientFill (chrome);
            g.fillPath (lever);
            g.setGradientFill (radial (juce::Colours::white, tip.translated (-ball * 0.35f, -ball * 0.35f), juce::Colour (0xff50575e), ball * 1.5f));
            fillCircle (g, tip, ball);
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            g.drawEllipse (tip.x - ball, tip.y - ball, 2 * ball, 2 * ball, 1.0f);
        }));
    return stackFrames (frames);
}

juce::Image paintLed (int size)
{
    std::vector<juce::Image> frames;
    for (int on = 0; on < 2; ++on)
        frames.push_back (supersampled (size, size, [&] (juce::Graphics& g) {
            const float s = (float) size;
            const juce::Point<float> c { s * 0.5f, s * 0.5f };
            const float lens = s * 0.27f, bezel = s * 0.36f;
            // Lit frame only: a halo filling the frame that fades out at its edge.
            if (on)
            {
                g.setGradientFill (radial (juce::Colour (0xffff3a24).withAlpha (0.7f), c, juce::Colour (0xffff3a24).withAlpha (0.0f), s * 0.5f));
                fillCircle (g, c, s * 0.5f);
            }
            softShadow (g, { c.x - bezel, c.y - bezel, 2 * bezel, 2 * bezel }, bezel, s * 0.04f, 0.5f, { 0.5f, 1.5f });
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe9edf0), c.x - bezel, c.y - bezel,
                                                     juce::Colour (0xff3a4046), c.x + bezel, c.y + bezel, false));
            fillCircle (g, c, bezel);
            // A ring slightly wider than the lens seats it in the bezel.
            g.setColour (juce::Colour (0xff101214));
            fillCircle (g, c, lens + s * 0.025f);
            if (on)
            {
                // Lit lens: a radial gradient that is brightest up and left of centre, passes a
                // middle stop at 45%, and reaches its outer colour at the lens edge.
                juce::ColourGradient lit (juce::Colour (0xffffe2d0), c.x - lens * 0.2f, c.y - lens * 0.2f, juce::Colour (0xffb01208), c.x + lens, c.y, true);
                lit.addColour (0.45, juce::Colour (0xffff3b24));
                g.setGradientFill (lit);
            }
            else
                g.setGradientFill (radial (juce::Colour (0xff5e1812), c.translated (-lens * 0.2f, -lens * 0.2f), juce::Colour (0xff1e0504), lens * 1.2f));
            fillCircle (g, c, lens);
            // Specular highlight up and left, stronger when lit.
            g.setColour (juce::Colours::white.withAlpha (on ? 0.75f : 0.4f));
            g.fillEllipse (c.x - lens * 0.62f, c.y - lens * 0.7f, lens * 0.7f, lens * 0.45f);
        }));
    return stackFrames (frames);
}
} // namespace assets
