/*
 * Builds the plugin's parameter objects into an owning list and cleans numeric values in stored
 * state before it is applied. Each add function makes a range, skewing it through skewForCentre
 * where asked, and passes it to append. append stores the new parameter in the list and returns a
 * typed pointer for the caller to keep. dropUnusableNumbers and dropUnusableProperties both use
 * isFiniteNumber to decide what to remove.
 */
#include "plugin_base/params/ParamUtils.h"

#include "plugin_base/io/NumberText.h"
#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/params/FreqHzParameter.h"
#include "plugin_base/params/GainDBParameter.h"
#include "plugin_base/params/PercentParameter.h"
#include "plugin_base/params/TimeMsParameter.h"
#include "plugin_base/params/VolumeFaderParameter.h"

#include <cmath>

namespace kvb
{
namespace
{
// The returned pointer stays valid after push_back because only the owning unique_ptr moves, never
// the parameter itself. The list owns the parameter for as long as the list lives.
template <typename Param, typename... Args>
Param* append (ParamUtils::ParameterList& list, Args&&... args)
{
    auto param = std::make_unique<Param> (std::forward<Args> (args)...);
    auto* raw = param.get();
    list.push_back (std::move (param));
    return raw;
}
} // namespace

// Int, int64 and bool vars always hold finite numbers. A double counts only when finite. A string
// counts only when NumberText::parseFinite yields a value. Any other var kind is rejected.
bool ParamUtils::isFiniteNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return true;
    if (value.isDouble())
        return std::isfinite ((double) value);
    if (! value.isString())
        return false;

    return NumberText::parseFinite (value.toString()).has_value();
}

void ParamUtils::dropUnusableNumbers (juce::XmlElement& state)
{
    const auto drop = [&state] (const char* attribute) {
        // The attribute is passed as text, so isFiniteNumber always takes its string branch here.
        if (state.hasAttribute (attribute) && ! isFiniteNumber (state.getStringAttribute (attribute)))
            state.removeAttribute (attribute);
    };
    // Only PARAM elements lose "value". Position attributes are checked on every element at every
    // depth, through the recursion below.
    if (state.hasTagName ("PARAM"))
        drop ("value");
    drop ("x_pos");
    drop ("y_pos");

    for (auto* child : state.getChildIterator())
        dropUnusableNumbers (*child);
}

void ParamUtils::dropUnusableProperties (juce::ValueTree& tree)
{
    // Walks backwards so that removing a property never shifts the index of one not yet visited.
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName (i);
        if (! isFiniteNumber (tree.getProperty (name)))
            tree.removeProperty (name, nullptr);
    }
}

float ParamUtils::skewForCentre (float min, float max, float centre)
{
    // JUCE maps a value to travel as proportion^skew, so solving proportion^skew = 0.5 gives skew
    // = ln 0.5 / ln proportion. For 20..20000 Hz with centre 1000, proportion is about 0.049,
    // which gives a skew of about 0.23. The centre must lie strictly between min and max for the
    // logarithm to be finite and nonzero.
    return std::log (0.5f) / std::log ((centre - min) / (max - min));
}

TimeMsParameter* ParamUtils::addTimeMsParameter (ParameterList& list, const juce::ParameterID& id,
                                                 const juce::String& name,
                                                 juce::NormalisableRange<float> range, float defaultValue)
{
    return append<TimeMsParameter> (list, id, name, range, defaultValue);
}

GainDBParameter* ParamUtils::addGainDBParameter (ParameterList& list, const juce::ParameterID& id,
                                                 const juce::String& name, float min, float max,
                                                 float defaultValue, float centre)
{
    juce::NormalisableRange<float> range (min, max, 0.0f, 1.0f);
    // Any centre at or below -1000 keeps the range at skew 1, which is linear. For -60..12 dB with
    // centre 0, proportion is 0.833, which gives a skew of about 3.8.
    if (centre > -1000.0f)
        range.skew = skewForCentre (min, max, centre);
    return append<GainDBParameter> (list, id, name, range, defaultValue);
}

FreqHzParameter* ParamUtils::addFreqHzParameter (ParameterList& list, const juce::ParameterID& id,
                                                 const juce::String& name, float min, float max,
                                                 float centre, float defaultValue)
{
    juce::NormalisableRange<float> range (min, max, 0.0f, skewForCentre (min, max, centre));
    return append<FreqHzParameter> (list, id, name, range, defaultValue);
}

PercentParameter* ParamUtils::addPercentParameter (ParameterList& list, const juce::ParameterID& id,
                                                   const juce::String& name, float defaultValue,
                                                   bool bipolar)
{
    return append<PercentParameter> (list, id, name, defaultValue, bipolar);
}

BoolParameter* ParamUtils::addBoolParameter (ParameterList& list, const juce::ParameterID& id,
                                             const juce::String& name, bool defaultValue)
{
    return append<BoolParameter> (list, id, name, defaultValue);
}

VolumeFaderParameter* ParamUtils::addVolumeFaderParameter (ParameterList& list, const juce::ParameterID& id,
                                                           const juce::String& name, float floorDb,
                                                           float topDb, float defaultDb)
{
    return append<VolumeFaderParameter> (list, id, name, floorDb, topDb, defaultDb);
}

} // namespace kvb
