#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace kvb
{
class BoolParameter;
class FreqHzParameter;
class GainDBParameter;
class PercentParameter;
class TimeMsParameter;
class VolumeFaderParameter;

/** Builders for parameter lists and the modulation interface every parameter class carries.

    A parameter list is ordered: the tree built from it (and the host) sees the parameters in
    the order they were added.
*/
struct ParamUtils
{
    using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

    /** Modulation interface of the parameter classes. Audio code reads float parameters through
        FloatParameter::getModulatedValue, which adds the offset set here. */
    class ModParameterMixin
    {
    public:
        virtual ~ModParameterMixin() = default;
        virtual bool isModulatable() const = 0;
        virtual bool isModulated() const = 0;
        /** Offset in normalised units. */
        virtual void setModulationOffset (float offset) = 0;
        virtual void updateModulation() = 0;
    };

    /** Skew that puts `centre` at the middle of the control's travel. */
    static float skewForCentre (float min, float max, float centre);

    /** A time in milliseconds over the caller's range. */
    static TimeMsParameter* addTimeMsParameter (ParameterList& list, const juce::ParameterID& id,
                                                const juce::String& name,
                                                juce::NormalisableRange<float> range, float defaultValue);

    /** A gain in dB; skewed so that `centre` sits mid-travel when centre > -1000, linear otherwise. */
    static GainDBParameter* addGainDBParameter (ParameterList& list, const juce::ParameterID& id,
                                                const juce::String& name, float min, float max,
                                                float defaultValue, float centre);

    /** A frequency in Hz, always skewed so that `centre` sits mid-travel. Note the centre comes
        before the default here, unlike addGainDBParameter. */
    static FreqHzParameter* addFreqHzParameter (ParameterList& list, const juce::ParameterID& id,
                                                const juce::String& name, float min, float max,
                                                float centre, float defaultValue);

    static PercentParameter* addPercentParameter (ParameterList& list, const juce::ParameterID& id,
                                                  const juce::String& name, float defaultValue,
                                                  bool bipolar);

    static BoolParameter* addBoolParameter (ParameterList& list, const juce::ParameterID& id,
                                            const juce::String& name, bool defaultValue);

    static VolumeFaderParameter* addVolumeFaderParameter (ParameterList& list, const juce::ParameterID& id,
                                                          const juce::String& name, float floorDb,
                                                          float topDb, float defaultDb);

    /** True for a finite number, or a text that is one and nothing else. JUCE reads other
        texts as 0 ("abc") or as a non-finite value ("nan", "inf", "1e999"). */
    static bool isFiniteNumber (const juce::var& value);

    /** Stored state is outside data: removes, at any depth, every parameter entry's "value"
        and every block position ("x_pos", "y_pos") that is not a finite number, so that the
        parameter or position takes its default when the state is applied. */
    static void dropUnusableNumbers (juce::XmlElement& state);

    /** The same for a tree whose properties are all numbers: removes the unusable ones. */
    static void dropUnusableProperties (juce::ValueTree& tree);
};

} // namespace kvb
