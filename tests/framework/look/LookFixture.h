#pragma once

#include "framework/resources/Fonts.h"
#include "framework/look/KvLook.h"
#include "framework/resources/SettingsFile.h"

#include <gtest/gtest.h>

/** Holds the shared look as JUCE's default look with a built-in theme applied, and restores
    JUCE's own default afterwards, so tests run in any order. */
struct LookFixture : ::testing::Test
{
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    std::shared_ptr<cmn::KvLook> look = cmn::KvLook::getInstance();

    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        useTheme ("Default");
    }

    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void useTheme (const juce::String& name) { cmn::applyTheme (*look, settings->getThemeTree (name)); }

    juce::Colour key (cmn::ColourKey k) const { return look->findColour (k); }

    /** The component painted into a cleared ARGB image of its size. */
    static juce::Image paint (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    /** A cleared canvas and a drawing call into it. */
    template <typename Draw>
    static juce::Image draw (int width, int height, Draw&& drawInto)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        drawInto (g);
        return image;
    }

    /** Leftmost column holding a pixel with alpha above threshold, or -1. */
    static int leftmostInk (const juce::Image& image, juce::Rectangle<int> area, int threshold = 40)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > threshold)
                    return x;
        return -1;
    }

    static int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
    {
        int best = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    }
};
