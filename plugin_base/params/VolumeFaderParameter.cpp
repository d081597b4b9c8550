/*
 * Makes a level fader whose stored value is a position and whose texts are in dB. It converts both
 * ways with an exponential law anchored at the top dB. The constructor builds the range, default
 * and text lambdas from floor and top before the members are set.
 */
#include "plugin_base/params/VolumeFaderParameter.h"

#include <cmath>

namespace kvb
{
VolumeFaderParameter::VolumeFaderParameter (const juce::ParameterID& id, const juce::String& name,
                                            float floor, float top, float defaultDb)
    : FloatParameter (id, name,
                      juce::NormalisableRange<float> (0.0f, positionForDb (top, floor, top), 0.0f, 1.0f),
                      positionForDb (defaultDb, floor, top),
                      [floor, top] (float p) { return textFromPosition (p, floor, top); },
                      [floor, top] (const juce::String& t) { return positionFromText (t, floor, top); }),
      floorDb (floor),
      topDb (top)
{
}

float VolumeFaderParameter::positionForDb (float db, float floor, float top)
{
    // With top at +6 dB, 0 dB gives exp(-0.3), a position of about 0.741, and 20 ln 0.741 + 6
    // brings it back to 0 dB.
    return db > floor ? std::exp ((db - top) * 0.05f) : 0.0f;
}

float VolumeFaderParameter::dbForPosition (float position, float floor, float top)
{
    return position > 0.0f ? 20.0f * std::log (position) + top : floor;
}

juce::String VolumeFaderParameter::textFromPosition (float position, float floor, float top)
{
    const float db = dbForPosition (position, floor, top);
    // Unity is tested before the sign is added, so a value such as -0.04 dB shows "0 dB" and not
    // "-0.0 dB".
    if (std::abs (db) < 0.1f)
        return "0 dB";
    if (db <= floor)
        return "-inf";
    return (db >= 0.0f ? "+" : "") + juce::String (db, 1) + " dB";
}

float VolumeFaderParameter::positionFromText (const juce::String& text, float floor, float top)
{
    return positionForDb (numberAtStart (text), floor, top);
}

} // namespace kvb
