#pragma once

#include "plugin_base/params/FloatParameter.h"

namespace kvb
{
/** A level fader: the value is a fader position 0..1 and the texts are in dB.

    position(d) = exp((d - top) * 0.05) above the floor, 0 at or below it; the inverse is
    dB(p) = 20 ln p + top for p > 0, the floor otherwise. The natural logarithm is the fader
    law: 20 dB of travel is a factor of e in position.
*/
class VolumeFaderParameter : public FloatParameter
{
public:
    VolumeFaderParameter (const juce::ParameterID& id, const juce::String& name,
                          float floorDb, float topDb, float defaultDb);

    float getFloorDb() const noexcept { return floorDb; }
    float getTopDb() const noexcept { return topDb; }

    static float positionForDb (float db, float floorDb, float topDb);
    static float dbForPosition (float position, float floorDb, float topDb);
    /** "0 dB" within 0.1 dB of unity, "-inf" at the floor, else signed with one decimal ("+6.0 dB"). */
    static juce::String textFromPosition (float position, float floorDb, float topDb);
    static float positionFromText (const juce::String& text, float floorDb, float topDb);

private:
    const float floorDb;
    const float topDb;
};

} // namespace kvb
