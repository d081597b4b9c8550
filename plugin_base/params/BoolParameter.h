#pragma once

#include "plugin_base/params/ParamUtils.h"

namespace kvb
{
/** An on/off switch with JUCE's default texts. It takes no modulation. */
class BoolParameter : public juce::AudioParameterBool,
                      public ParamUtils::ModParameterMixin
{
public:
    BoolParameter (const juce::ParameterID& id, const juce::String& name, bool defaultValue);
    ~BoolParameter() override;

    bool isModulatable() const override { return false; }
    bool isModulated() const override { return false; }
    void setModulationOffset (float) override {}
    void updateModulation() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoolParameter)
};

} // namespace kvb
