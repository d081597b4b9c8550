/*
 * Builds the oversampling settings for a parameter layout and gives the display text for factor
 * and mode codes. addParameters turns the caller's code lists into choice texts through factorText
 * and modeText, and makes the position of code 0 each choice's default. It appends five
 * parameters, each ID being the prefix plus a fixed suffix: factor, mode, a flag to use those
 * settings for rendering, and separate rendering factor and mode. The rendering choices reuse the
 * live choices' texts and defaults.
 */
#include "pedalboard/OversamplingBank.h"

#include <algorithm>

namespace gsc
{
namespace
{
// Passed as the version hint of every ParameterID built here.
constexpr int parameterVersionHint = 100;

// Keeps the order of codes, so choice index i stands for codes[i]; a code with no text gives an
// empty entry.
juce::StringArray choiceTexts (const std::vector<int>& codes, juce::String (*text) (int))
{
    juce::StringArray texts;
    for (int code : codes)
        texts.add (text (code));
    return texts;
}

// For codes {2, 0, 3} this returns 1; with no 0 present it falls back to the first entry.
int positionOfCodeZero (const std::vector<int>& codes)
{
    const auto it = std::find (codes.begin(), codes.end(), 0);
    return it == codes.end() ? 0 : static_cast<int> (it - codes.begin());
}
} // namespace

juce::String OversamplingBank::factorText (int code)
{
    switch (code)
    {
        case 0: return "Off";
        case 1: return "2x";
        case 2: return "4x";
        case 3: return "8x";
        case 4: return "16x";
        default: return {};
    }
}

juce::String OversamplingBank::modeText (int code)
{
    switch (code)
    {
        case 0: return "Min. Phase";
        case 1: return "Linear Phase";
        default: return {};
    }
}

void OversamplingBank::addParameters (kvb::ParamUtils::ParameterList& layout, const std::vector<int>& factorCodes,
                                      const std::vector<int>& modeCodes, bool renderSameDefault,
                                      const juce::String& prefix)
{
    const auto factors = choiceTexts (factorCodes, &OversamplingBank::factorText);
    const auto modes = choiceTexts (modeCodes, &OversamplingBank::modeText);
    const int factorDefault = positionOfCodeZero (factorCodes);
    const int modeDefault = positionOfCodeZero (modeCodes);
    // The prefix keeps the IDs apart when more than one bank adds parameters to the same layout.
    auto id = [&prefix] (const char* suffix) { return juce::ParameterID (prefix + suffix, parameterVersionHint); };

    layout.push_back (std::make_unique<juce::AudioParameterChoice> (id (factorSuffix), "Oversampling Factor",
                                                                    factors, factorDefault));
    layout.push_back (std::make_unique<juce::AudioParameterChoice> (id (modeSuffix), "Oversampling Mode",
                                                                    modes, modeDefault));
    layout.push_back (std::make_unique<juce::AudioParameterBool> (id (renderSameSuffix), "Same settings for rendering",
                                                                  renderSameDefault));
    layout.push_back (std::make_unique<juce::AudioParameterChoice> (id (renderFactorSuffix), "Rendering Factor",
                                                                    factors, factorDefault));
    layout.push_back (std::make_unique<juce::AudioParameterChoice> (id (renderModeSuffix), "Rendering Mode",
                                                                    modes, modeDefault));
}

} // namespace gsc
