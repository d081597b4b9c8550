#pragma once

#include <juce_graphics/juce_graphics.h>

namespace assets
{
/** The look of one knob family. Radii are fractions of half the frame. */
struct KnobStyle
{
    juce::Colour skirtTop, skirtBottom, ridgeLight;
    juce::Colour capLight, capDark;
    juce::Colour insertLight, insertDark;
    float skirtRadius = 0.80f;
    float capRadius = 0.64f;
    float insertRadius = 0.42f; // 0: no metal insert
    int ridges = 40;
    int ticks = 11; // scale dots around the knob
};

/** The pointer colour every knob shares, also the brand's accent. */
const juce::Colour pointerColour { 0xffff8a2a };

/** A knob's sweep, from the first frame's pointer angle to the last one's (radians, clockwise
    from straight up). */
constexpr float knobStartAngle = -135.0f * 3.14159265f / 180.0f;
constexpr float knobEndAngle = 135.0f * 3.14159265f / 180.0f;

/** A vertical film strip of a knob: frame i shows the pointer at start + (end - start) * i / (n - 1). */
juce::Image paintKnobStrip (const KnobStyle& style, int frameSize, int numFrames);

/** Two-position slide switch, labels at both ends; frame 0 the left position. */
juce::Image paintSlideSwitch (int width, int height, const juce::String& leftLabel, const juce::String& rightLabel,
                              const juce::Font& font);

/** A lit push button with its name on the cap: frame 0 off, frame 1 on. */
juce::Image paintPushButton (int width, int height, const juce::String& text, const juce::Font& font);

/** A row of n segment buttons: frame i has segment i pressed and lit. */
juce::Image paintSegmentSelector (int width, int height, const juce::StringArray& labels, const juce::Font& font);

/** A bat-handle toggle seen from above: frame 0 lever up (off), frame 1 lever down (on), towards
    the legend below it. */
juce::Image paintToggle (int width, int height);

/** A red LED in a chrome bezel: frame 0 off, frame 1 lit. */
juce::Image paintLed (int size);

/** Draws at twice the size and averages 2 x 2 blocks, for edges finer than one pixel. */
juce::Image supersampled (int width, int height, const std::function<void (juce::Graphics&)>& paint);

/** Frames stacked top to bottom into one strip. */
juce::Image stackFrames (const std::vector<juce::Image>& frames);
} // namespace assets
