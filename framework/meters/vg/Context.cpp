/*
 * Implements the vector layer as a thin wrapper over juce::Graphics. beginFrame attaches a
 * Graphics and resets the paint state, the stack and the path. Path calls build one current path,
 * and fill and stroke draw it with the current paint state. save and restore pair the state stack
 * with the Graphics' own. Between frames the drawing, clipping and transform calls do nothing,
 * while paths and images still work.
 */
#include "framework/meters/vg/Context.h"

namespace cmn::vg
{
void Context::beginFrame (juce::Graphics& g, float devicePixelRatio)
{
    graphics = &g;
    pixelRatio = devicePixelRatio;
    // Every frame starts from a white fill and a black stroke of width 1, whatever the last frame
    // left.
    state = {};
    stack.clear();
    path.clear();
}

void Context::endFrame()
{
    // Each save left open also pushed a Graphics state, so unwinding here hands the Graphics back
    // to its owner balanced.
    while (! stack.empty())
        restore();
    graphics = nullptr;
}

float Context::getPhysicalScale() const
{
    return graphics != nullptr ? graphics->getInternalContext().getPhysicalPixelScaleFactor() : 1.0f;
}

void Context::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    if (graphics == nullptr || ! image.isValid())
        return;
    // The opacity and resampling changes stay inside this saved state and do not reach later
    // drawing.
    graphics->saveState();
    graphics->setOpacity (1.0f);
    // A kept layer lands on whole device pixels: the plain copy, never a resampling pass over
    // a translation a rounding error away from whole.
    graphics->setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    graphics->drawImageTransformed (image, t);
    graphics->restoreState();
}

void Context::save()
{
    if (graphics == nullptr)
        return;
    stack.push_back (state);
    graphics->saveState();
}

void Context::restore()
{
    // A restore without a matching save is ignored, so the frame never pops Graphics states it did
    // not push.
    if (graphics == nullptr || stack.empty())
        return;
    state = stack.back();
    stack.pop_back();
    graphics->restoreState();
}

void Context::scissor (juce::Rectangle<int> r)
{
    if (graphics != nullptr)
        graphics->reduceClipRegion (r);
}

void Context::scissor (juce::Rectangle<float> r)
{
    if (graphics == nullptr)
        return;
    // A whole-pixel rectangle keeps the clip a rectangle list; a path clip would make every
    // later fill intersect two edge tables.
    if (const auto whole = r.toNearestInt(); whole.toFloat() == r)
    {
        graphics->reduceClipRegion (whole);
        return;
    }
    juce::Path p;
    p.addRectangle (r);
    graphics->reduceClipRegion (p);
}

void Context::transform (const juce::AffineTransform& t)
{
    if (graphics != nullptr)
        graphics->addTransform (t);
}

void Context::beginPath()
{
    path.clear();
}

void Context::moveTo (float x, float y)
{
    path.startNewSubPath (x, y);
}

void Context::lineTo (float x, float y)
{
    path.lineTo (x, y);
}

void Context::closePath()
{
    path.closeSubPath();
}

void Context::rect (juce::Rectangle<float> r)
{
    path.addRectangle (r);
}

void Context::roundedRect (juce::Rectangle<float> r, float radius)
{
    path.addRoundedRectangle (r, radius);
}

void Context::addPath (const juce::Path& p)
{
    path.addPath (p);
}

void Context::fillColour (juce::Colour c)
{
    state.fill = juce::FillType (c);
}

void Context::fillLinearGradient (juce::Point<float> from, juce::Colour fromColour, juce::Point<float> to, juce::Colour toColour)
{
    state.fill = juce::FillType (juce::ColourGradient (fromColour, from, toColour, to, false));
}

void Context::fillImagePattern (int imageId, juce::Rectangle<float> extent, float alpha)
{
    const auto image = getImage (imageId);
    if (! image.isValid() || extent.isEmpty())
    {
        state.fill = juce::FillType (juce::Colours::transparentBlack);
        return;
    }
    // Image pixels are scaled to the extent's size and then moved to its origin. A 100x50 image
    // over a 200x100 extent at (10, 20) is scaled by 2 and shifted by (10, 20).
    juce::FillType f (image, juce::AffineTransform::scale (extent.getWidth() / (float) image.getWidth(),
                                                          extent.getHeight() / (float) image.getHeight())
                                 .translated (extent.getX(), extent.getY()));
    f.setOpacity (alpha);
    state.fill = f;
}

void Context::fill()
{
    if (graphics == nullptr || path.isEmpty())
        return;
    // The fill type is set on every call because stroke sets the Graphics colour, which replaces
    // the fill type.
    graphics->setFillType (state.fill);
    graphics->fillPath (path);
}

void Context::strokeColour (juce::Colour c)
{
    state.strokeColour = c;
}

void Context::strokeWidth (float width)
{
    state.strokeWidth = width;
}

void Context::stroke()
{
    // A width of zero or less draws nothing.
    if (graphics == nullptr || path.isEmpty() || state.strokeWidth <= 0.0f)
        return;
    graphics->setColour (state.strokeColour);
    graphics->strokePath (path, juce::PathStrokeType (state.strokeWidth));
}

int Context::createImage (const juce::Image& image)
{
    if (! image.isValid())
        return -1;
    // Ids start at 1 and only grow, so a deleted id is never handed out again.
    const int id = nextImageId++;
    images[id] = image;
    return id;
}

void Context::deleteImage (int imageId)
{
    images.erase (imageId);
}

juce::Image Context::getImage (int imageId) const
{
    const auto it = images.find (imageId);
    // An unknown or deleted id gives an invalid image, which fillImagePattern turns into a
    // transparent fill.
    return it != images.end() ? it->second : juce::Image();
}

} // namespace cmn::vg
