#pragma once

#include <juce_graphics/juce_graphics.h>

namespace assets
{
/** PNG bytes of an image, as JUCE's writer makes them (no text chunks, fixed compression). */
juce::MemoryBlock pngBytes (const juce::Image& image);

/** The same PNG with two tEXt chunks after IHDR whose keywords read "frame_w=N" and
    "frame_h=N" (empty text), so a reader learns the frame size before the first IDAT. */
juce::MemoryBlock withFrameSize (const juce::MemoryBlock& png, int frameWidth, int frameHeight);

/** Writes bytes to a file, creating its folder; exits the program on failure. */
void writeFile (const juce::File& file, const juce::MemoryBlock& bytes);

/** A typeface from a font file; exits the program when it does not load. */
juce::Typeface::Ptr loadTypeface (const juce::File& file);
} // namespace assets
