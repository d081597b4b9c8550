/*
 * Builds and switches a bank of JUCE oversamplers, one stereo and one mono for each pair of filter
 * mode and factor choice. addParameters registers the five parameters under a prefix, and the
 * constructor looks them up by the same IDs and sizes atomic per-index tables of factor and
 * latency. prepare rebuilds every oversampler and fills those tables. select, on the audio thread,
 * maps the parameters to an index and reports changes. Getters read the index atomically, so other
 * threads can ask for factor and latency while prepare replaces the vectors; getCurrent stays null
 * until the first prepare.
 */
#include "pedalboard/graph/OversamplingBank.h"

#include <algorithm>

namespace gsc
{
namespace
{
// Version hint given to each of the five ParameterIDs built in addParameters.
constexpr int parameterVersionHint = 100;

// Maps codes through the text function in order; a code the function does not know yields an empty
// string. Example: {0, 1, 2} with factorText gives "Off", "2x", "4x".
juce::StringArray choiceTexts (const std::vector<int>& codes, juce::String (*text) (int))
{
    juce::StringArray texts;
    for (int code : codes)
        texts.add (text (code));
    return texts;
}

// The position of code 0 becomes the parameter default; when 0 is absent the first entry is used.
// Example: {1, 0, 2} gives 1, so the default is "Off".
int positionOfCodeZero (const std::vector<int>& codes)
{
    const auto it = std::find (codes.begin(), codes.end(), 0);
    return it == codes.end() ? 0 : static_cast<int> (it - codes.begin());
}

// Fallbacks used when a parameter is missing or has no choices; their order matches the codes of
// factorText and modeText.
const juce::StringArray defaultFactorChoices { "Off", "2x", "4x", "8x", "16x" };
const juce::StringArray defaultModeChoices { "Min. Phase", "Linear Phase" };

// "Off" is a pass-through stage (exponent 0); "2x".."16x" are 1..4 half-band stages.
int exponentForFactorText (const juce::String& text, int position)
{
    // Text match wins over position, so a list {0, 2, 4} ("Off", "4x", "16x") still gets exponents
    // 0, 2 and 4. Only unknown text falls back on its position, clamped to 0..4.
    const auto known = defaultFactorChoices.indexOf (text);
    return known >= 0 ? known : juce::jlimit (0, 4, position);
}

// Any text other than "Linear Phase", including an empty one, selects the polyphase IIR filter.
juce::dsp::Oversampling<float>::FilterType filterForModeText (const juce::String& text)
{
    return text == "Linear Phase" ? juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple
                                  : juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR;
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
        // Such codes produce an empty choice, which exponentForFactorText then maps by its
        // position.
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
    // Render factor and render mode reuse these defaults, so both setting pairs start alike.
    const int factorDefault = positionOfCodeZero (factorCodes);
    const int modeDefault = positionOfCodeZero (modeCodes);
    // The IDs are prefix plus suffix, the same strings the constructor looks up in the tree.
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

// dynamic_cast leaves a pointer null when the parameter is absent or of another type; every later
// use checks for null.
OversamplingBank::OversamplingBank (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
    : factorParam (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + factorSuffix))),
      modeParam (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + modeSuffix))),
      renderSameParam (dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (prefix + renderSameSuffix))),
      renderFactorParam (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + renderFactorSuffix))),
      renderModeParam (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + renderModeSuffix))),
      processor (tree.processor)
{
    // numFactorChoices stays at 5 unless the factor parameter has choices of its own.
    if (factorParam != nullptr && factorParam->choices.size() > 0)
        numFactorChoices = factorParam->choices.size();
    const auto numModes = modeParam != nullptr && modeParam->choices.size() > 0 ? modeParam->choices.size() : defaultModeChoices.size();
    // Sized once as modes times factors (e.g. 2 x 5 = 10) and never resized by prepare, so other
    // threads can index the tables while prepare runs.
    indexFactors = std::vector<std::atomic<int>> ((size_t) (numModes * numFactorChoices));
    indexLatencies = std::vector<std::atomic<int>> (indexFactors.size());
    // Factors start at 1 so getCurrentFactor reports no oversampling before the first prepare.
    for (auto& f : indexFactors)
        f.store (1);
}

OversamplingBank::~OversamplingBank() = default;

void OversamplingBank::prepare (double, int maximumBlockSize)
{
    // Old oversamplers are destroyed before any new ones are built.
    oversamplers.clear();
    monoOversamplers.clear();

    const auto& modes = modeParam != nullptr && modeParam->choices.size() > 0 ? modeParam->choices : defaultModeChoices;
    const auto& factors = factorParam != nullptr && factorParam->choices.size() > 0 ? factorParam->choices : defaultFactorChoices;
    // prepare must use the same factor count as the constructor, or mode x factors + factor would
    // point at the wrong oversampler.
    jassert (factors.size() == numFactorChoices);

    for (const auto& modeName : modes)
    {
        for (int f = 0; f < factors.size(); ++f)
        {
            // Pushes a stereo and then a mono oversampler for each pair, which keeps the two lists
            // on the same indices.
            for (auto* list : { &oversamplers, &monoOversamplers })
            {
                auto os = std::make_unique<juce::dsp::Oversampling<float>> (
                    list == &oversamplers ? 2 : 1, (size_t) exponentForFactorText (factors[f], f),
                    filterForModeText (modeName), true, integerLatency);
                // At least one sample is passed, so a zero block size still initialises working
                // buffers.
                os->initProcessing ((size_t) juce::jmax (1, maximumBlockSize));
                list->push_back (std::move (os));
            }
            // Index of the stereo oversampler just added; slots beyond the tables' size are
            // skipped rather than written.
            const auto index = oversamplers.size() - 1;
            if (index < indexFactors.size())
            {
                // Records the factor JUCE actually built; e.g. "8x" gives exponent 3 and factor 8.
                indexFactors[index].store ((int) oversamplers.back()->getOversamplingFactor(), std::memory_order_relaxed);
                indexLatencies[index].store (latencyOf (*oversamplers.back()), std::memory_order_relaxed);
            }
        }
    }

    // Both indices start from the live settings, so the first select reports a change only if the
    // parameters, or the render settings, ask for another oversampler.
    lastIndex = indexFor (modeParam, factorParam);
    currentIndex.store (lastIndex, std::memory_order_relaxed);
}

// Example: mode 1 ("Linear Phase") and factor 2 ("4x") with 5 factor choices give 1 x 5 + 2 = 7.
// After a prepare the result is clamped to the built range; before one, only negatives are raised
// to 0.
int OversamplingBank::indexFor (const juce::AudioParameterChoice* mode,
                                const juce::AudioParameterChoice* factor) const noexcept
{
    // getIndex() rounds the atomic value to the nearest choice.
    const auto m = mode != nullptr ? mode->getIndex() : 0;
    const auto f = factor != nullptr ? factor->getIndex() : 0;
    const auto index = m * numFactorChoices + f;
    const auto count = (int) oversamplers.size();
    return count > 0 ? juce::jlimit (0, count - 1, index) : juce::jmax (0, index);
}

int OversamplingBank::computeIndex() const noexcept
{
    // Render settings apply only when offline, the render factor exists, and render-same is
    // missing or off. The base-class getValue gives the normalised value, hence the 0.5 threshold;
    // a missing render mode counts as mode 0.
    if (processor.isNonRealtime() && renderFactorParam != nullptr
        && (renderSameParam == nullptr || static_cast<const juce::AudioProcessorParameter*> (renderSameParam)->getValue() < 0.5f))
        return indexFor (renderModeParam, renderFactorParam);

    return indexFor (modeParam, factorParam);
}

bool OversamplingBank::select() noexcept
{
    // The current index is stored even when unchanged; only a difference from lastIndex returns
    // true.
    const int index = computeIndex();
    currentIndex.store (index, std::memory_order_relaxed);
    if (index == lastIndex)
        return false;

    lastIndex = index;
    return true;
}

juce::dsp::Oversampling<float>* OversamplingBank::getOversampler (int index) const noexcept
{
    // Out-of-range indices, and any index before the first prepare, give null.
    return juce::isPositiveAndBelow (index, (int) oversamplers.size()) ? oversamplers[(size_t) index].get() : nullptr;
}

juce::dsp::Oversampling<float>* OversamplingBank::getCurrent() const noexcept
{
    return getOversampler (getCurrentIndex());
}

juce::dsp::Oversampling<float>* OversamplingBank::getCurrentMono() const noexcept
{
    const auto index = getCurrentIndex();
    return juce::isPositiveAndBelow (index, (int) monoOversamplers.size()) ? monoOversamplers[(size_t) index].get() : nullptr;
}

int OversamplingBank::getCurrentFactor() const noexcept
{
    const auto index = getCurrentIndex();
    // Falls back to 1 when the index lies outside the table.
    return juce::isPositiveAndBelow (index, (int) indexFactors.size()) ? indexFactors[(size_t) index].load (std::memory_order_relaxed) : 1;
}

int OversamplingBank::latencyOf (const juce::dsp::Oversampling<float>& os) noexcept
{
    // With integer latency on, JUCE's figure is a whole number computed in float
    // (e.g. 20.999998); rounding keeps it from being truncated one sample short.
    return juce::roundToInt (os.getLatencyInSamples());
}

int OversamplingBank::getCurrentLatency() const noexcept
{
    const auto index = getCurrentIndex();
    // Falls back to 0 when the index lies outside the table.
    return juce::isPositiveAndBelow (index, (int) indexLatencies.size()) ? indexLatencies[(size_t) index].load (std::memory_order_relaxed) : 0;
}

void OversamplingBank::reset() noexcept
{
    // The mono twins are reset as well, so switching between the stereo and mono graphs does not
    // carry stale filter state.
    for (auto* list : { &oversamplers, &monoOversamplers })
        for (auto& os : *list)
            os->reset();
}

} // namespace gsc
