#pragma once

#include <juce_graphics/juce_graphics.h>

namespace assets
{
struct Fonts
{
    juce::Font bold, semiBold, regular;
};

/** Where a control sits on the panel, as a fraction of its width (x, w) and height (y, h). */
struct PanelPlace
{
    const char* name;
    double x, y, w, h;
};

/** The controls of the product panel and the oscilloscope window, in the panel's fractions. */
const std::vector<PanelPlace>& panelPlaces();

/** The panel face at 2048 x 512: finish, section labels, screws and the scope window, leaving
    the controls' places to their film strips. */
juce::Image paintPanelFace (const Fonts& fonts);

/** The product logo, 512 x 512 on transparent. */
juce::Image paintLogo (const Fonts& fonts);

/** A small neutral image for table entries that nothing shows. */
juce::Image paintPlaceholder (int width, int height);
} // namespace assets
