#pragma once

#include "plugin_base/ParamUtils.h"

#include <vector>

namespace gsc
{
/** The oversamplers of the chain's input/output stage and the five host parameters that
    choose among them (factor and filter type, live and for offline rendering). */
class OversamplingBank
{
public:
    static constexpr const char* factorSuffix = "_factor";
    static constexpr const char* modeSuffix = "_mode";
    static constexpr const char* renderSameSuffix = "_render_same";
    static constexpr const char* renderFactorSuffix = "_render_factor";
    static constexpr const char* renderModeSuffix = "_render_mode";

    /** Choice text of a factor code: 0 "Off", 1 "2x", 2 "4x", 3 "8x", 4 "16x"; others empty. */
    static juce::String factorText (int code);
    /** Choice text of a mode code: 0 "Min. Phase", 1 "Linear Phase"; others empty. */
    static juce::String modeText (int code);

    /** Appends factor, mode, render-same, render factor and render mode, in that order, with
        ids formed from the prefix and the suffixes. The choices follow the order of the codes;
        each choice defaults to the position of code 0. */
    static void addParameters (kvb::ParamUtils::ParameterList& layout, const std::vector<int>& factorCodes,
                               const std::vector<int>& modeCodes, bool renderSameDefault,
                               const juce::String& prefix);
};

} // namespace gsc
