#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace cmn::vg
{
/** The small vector-graphics layer the meters, spectra and scope draw with: paths, solid,
    gradient and image fills, strokes, a state stack with scissor and transform, and images by
    id. A frame draws through a juce::Graphics: JUCE's OpenGL graphics context on the GL thread,
    or an image's for tests and snapshots. Images live across frames until deleted.

    Used by one thread at a time (the render thread). */
class Context
{
public:
    Context() = default;

    /** Starts drawing into `g`, whose units are physical pixels. */
    void beginFrame (juce::Graphics& g, float devicePixelRatio);
    void endFrame();
    float getDevicePixelRatio() const noexcept { return pixelRatio; }
    /** Device pixels per unit of the current coordinates (the frame's ratio and every transform
        added since); 1 outside a frame. */
    float getPhysicalScale() const;

    void save();
    void restore();
    /** Narrows the clip to `r` in the current coordinates; it never widens. */
    void scissor (juce::Rectangle<int> r);
    void scissor (juce::Rectangle<float> r);
    /** Applies `t` to later drawing before the transform already in place. */
    void transform (const juce::AffineTransform& t);

    void beginPath();
    void moveTo (float x, float y);
    void lineTo (float x, float y);
    void closePath();
    void rect (juce::Rectangle<float> r);
    void roundedRect (juce::Rectangle<float> r, float radius);
    void addPath (const juce::Path& p);

    void fillColour (juce::Colour c);
    void fillLinearGradient (juce::Point<float> from, juce::Colour fromColour, juce::Point<float> to, juce::Colour toColour);
    /** The image stretched over `extent`, at `alpha`. */
    void fillImagePattern (int imageId, juce::Rectangle<float> extent, float alpha);
    void fill();

    void strokeColour (juce::Colour c);
    void strokeWidth (float width);
    void stroke();

    /** Draws `image` through `t` and the current transform, at full opacity. */
    void drawImage (const juce::Image& image, const juce::AffineTransform& t);

    /** Returns an id above 0, or -1 for an invalid image. */
    int createImage (const juce::Image& image);
    void deleteImage (int imageId);
    juce::Image getImage (int imageId) const;

private:
    struct PaintState
    {
        juce::FillType fill { juce::Colours::white };
        juce::Colour strokeColour { juce::Colours::black };
        float strokeWidth = 1.0f;
    };

    juce::Graphics* graphics = nullptr;
    float pixelRatio = 1.0f;
    juce::Path path;
    PaintState state;
    std::vector<PaintState> stack;
    std::map<int, juce::Image> images;
    int nextImageId = 1;
};

} // namespace cmn::vg
