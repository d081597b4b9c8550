/*
 * Builds the on/off parameter on JUCE's boolean parameter, passing id, name and default straight
 * through.
 */
#include "plugin_base/params/BoolParameter.h"

namespace kvb
{
BoolParameter::BoolParameter (const juce::ParameterID& id, const juce::String& name, bool defaultValue)
    : juce::AudioParameterBool (id, name, defaultValue)
{
}

BoolParameter::~BoolParameter() = default;

} // namespace kvb
