/*
 * Checks the parameters that addParameters appends: five in a fixed order, IDs built from the
 * prefix, display names, version hint, choice lists built from the factor and mode codes in the
 * order given, and their defaults.
 */
#include <gtest/gtest.h>

#include "pedalboard/graph/OversamplingBank.h"

TEST (OversamplingParameters, FiveParametersInOrderWithChoiceDefaults)
{
    kvb::ParamUtils::ParameterList list;
    gsc::OversamplingBank::addParameters (list, { 0, 1, 2, 3, 4 }, { 0, 1 }, true, "os");

    ASSERT_EQ (list.size(), 5u);
    const char* ids[] = { "os_factor", "os_mode", "os_render_same", "os_render_factor", "os_render_mode" };
    const char* names[] = { "Oversampling Factor", "Oversampling Mode", "Same settings for rendering",
                            "Rendering Factor", "Rendering Mode" };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (list[i]->getParameterID(), ids[i]);
        EXPECT_EQ (list[i]->getName (100), names[i]);
        // Every parameter carries version hint 100.
        EXPECT_EQ (list[i]->getVersionHint(), 100);
    }

    auto* factor = dynamic_cast<juce::AudioParameterChoice*> (list[0].get());
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (list[1].get());
    auto* same = dynamic_cast<juce::AudioParameterBool*> (list[2].get());
    ASSERT_TRUE (factor && mode && same);
    EXPECT_EQ (factor->choices, juce::StringArray ({ "Off", "2x", "4x", "8x", "16x" }));
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Min. Phase", "Linear Phase" }));
    EXPECT_EQ (factor->getIndex(), 0);
    EXPECT_EQ (mode->getIndex(), 0);
    // The true argument to addParameters makes the render-same switch default on.
    EXPECT_TRUE (same->get());
    EXPECT_EQ (factor->getCurrentValueAsText(), "Off");
}

TEST (OversamplingParameters, ChoicesFollowTheCodeOrderAndDefaultToCodeZero)
{
    kvb::ParamUtils::ParameterList list;
    // Codes 2, 0, 9 set the choice order, so the default index is 1 because code 0 comes second;
    // false turns render-same off by default.
    gsc::OversamplingBank::addParameters (list, { 2, 0, 9 }, { 1, 0 }, false, "x");

    auto* factor = dynamic_cast<juce::AudioParameterChoice*> (list[0].get());
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (list[1].get());
    ASSERT_TRUE (factor && mode);
    EXPECT_EQ (factor->getParameterID(), "x_factor");
    EXPECT_EQ (factor->choices, juce::StringArray ({ "4x", "Off", "" }));
    EXPECT_EQ (factor->getIndex(), 1);
    EXPECT_EQ (mode->getIndex(), 1);
    EXPECT_FALSE (dynamic_cast<juce::AudioParameterBool*> (list[2].get())->get());
}
