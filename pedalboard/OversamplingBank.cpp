#include "pedalboard/OversamplingBank.h"

namespace gsc
{

namespace
{
const juce::StringArray defaultFactorChoices { "Off", "2x", "4x", "8x", "16x" };
const juce::StringArray defaultModeChoices { "Min. Phase", "Linear Phase" };

int defaultPositionOf (const std::vector<int>& codes)
{
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == 0)
            return (int) i;
    return 0;
}

juce::StringArray choicesFor (const std::vector<int>& codes, juce::String (*textOf) (int))
{
    juce::StringArray result;
    for (auto c : codes)
        result.add (textOf (c));
    return result;
}

// "Off" is a pass-through stage (exponent 0); "2x".."16x" are 1..4 half-band stages.
int exponentForFactorText (const juce::String& text, int position)
{
    const auto known = defaultFactorChoices.indexOf (text);
    return known >= 0 ? known : juce::jlimit (0, 4, position);
}

juce::dsp::Oversampling<float>::FilterType filterForModeText (const juce::String& text)
{
    return text == "Linear Phase" ? juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple
                                  : juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR;
}
} // namespace

juce::String OversamplingBank::factorText (int code)
{
    return juce::isPositiveAndBelow (code, defaultFactorChoices.size()) ? defaultFactorChoices[code] : juce::String();
}

juce::String OversamplingBank::modeText (int code)
{
    return juce::isPositiveAndBelow (code, defaultModeChoices.size()) ? defaultModeChoices[code] : juce::String();
}

void OversamplingBank::addParameters (ParameterList& layout,
                                      const std::vector<int>& factorCodes,
                                      const std::vector<int>& modeCodes,
                                      bool renderSameDefault,
                                      const juce::String& prefix)
{
    const auto factors = choicesFor (factorCodes, &OversamplingBank::factorText);
    const auto modes = choicesFor (modeCodes, &OversamplingBank::modeText);
    const auto factorDefault = defaultPositionOf (factorCodes);
    const auto modeDefault = defaultPositionOf (modeCodes);
    constexpr int versionHint = 100;

    layout.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { prefix + "_factor", versionHint }, "Oversampling Factor", factors, factorDefault));
    layout.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { prefix + "_mode", versionHint }, "Oversampling Mode", modes, modeDefault));
    layout.push_back (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { prefix + "_render_same", versionHint }, "Same settings for rendering", renderSameDefault));
    layout.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { prefix + "_render_factor", versionHint }, "Rendering Factor", factors, factorDefault));
    layout.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { prefix + "_render_mode", versionHint }, "Rendering Mode", modes, modeDefault));
}

OversamplingBank::OversamplingBank (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
    : factorParam (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + "_factor"))),
      modeParam (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + "_mode"))),
      renderSameParam (dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (prefix + "_render_same"))),
      renderFactorParam (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + "_render_factor"))),
      renderModeParam (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + "_render_mode"))),
      processor (tree.processor)
{
    if (factorParam != nullptr && factorParam->choices.size() > 0)
        numFactorChoices = factorParam->choices.size();
}

OversamplingBank::~OversamplingBank() = default;

void OversamplingBank::prepare (double, int maximumBlockSize)
{
    oversamplers.clear();

    const auto& modes = modeParam != nullptr && modeParam->choices.size() > 0 ? modeParam->choices : defaultModeChoices;
    const auto& factors = factorParam != nullptr && factorParam->choices.size() > 0 ? factorParam->choices : defaultFactorChoices;
    jassert (factors.size() == numFactorChoices);

    for (const auto& modeName : modes)
    {
        for (int f = 0; f < factors.size(); ++f)
        {
            auto os = std::make_unique<juce::dsp::Oversampling<float>> (
                2, (size_t) exponentForFactorText (factors[f], f), filterForModeText (modeName),
                true, integerLatency);
            os->initProcessing ((size_t) juce::jmax (1, maximumBlockSize));
            oversamplers.push_back (std::move (os));
        }
    }

    currentIndex = lastIndex = indexFor (modeParam, factorParam);
}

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
    if (processor.isNonRealtime() && renderFactorParam != nullptr
        && (renderSameParam == nullptr || static_cast<const juce::AudioProcessorParameter*> (renderSameParam)->getValue() < 0.5f))
        return indexFor (renderModeParam, renderFactorParam);

    return indexFor (modeParam, factorParam);
}

bool OversamplingBank::select() noexcept
{
    currentIndex = computeIndex();
    if (currentIndex == lastIndex)
        return false;

    lastIndex = currentIndex;
    return true;
}

juce::dsp::Oversampling<float>* OversamplingBank::getOversampler (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) oversamplers.size()) ? oversamplers[(size_t) index].get() : nullptr;
}

juce::dsp::Oversampling<float>* OversamplingBank::getCurrent() const noexcept
{
    return getOversampler (currentIndex);
}

int OversamplingBank::getCurrentFactor() const noexcept
{
    if (auto* os = getCurrent())
        return (int) os->getOversamplingFactor();
    return 1;
}

int OversamplingBank::latencyOf (const juce::dsp::Oversampling<float>& os) noexcept
{
    // With integer latency on, JUCE's figure is a whole number computed in float
    // (e.g. 20.999998); rounding keeps it from being truncated one sample short.
    return juce::roundToInt (os.getLatencyInSamples());
}

int OversamplingBank::getCurrentLatency() const noexcept
{
    if (auto* os = getCurrent())
        return latencyOf (*os);
    return 0;
}

void OversamplingBank::reset() noexcept
{
    for (auto& os : oversamplers)
        os->reset();
}

} // namespace gsc
