#pragma once

#include <array>

/** One forwarded host parameter: which parameter of which block it drives. Row i of
    forwardedParamDescs is bound to forwarding slot i, so the rows are also the order
    in which the host lists the product's parameters. */
struct ForwardedParamDesc
{
    const char* blockTypeUid;
    int blockInstance;
    const char* blockParameterId;
    const char* hostParameterId;
    const char* displayName;
    int versionHint;
};

namespace ForwardedBlockUids
{
inline constexpr const char* zenDrive = "DE2EDDF3-09E2-4116-8F81-60263E4A0451";
inline constexpr const char* bigMuffDrive = "B3611F91-7CE6-484D-A065-B1A6A030CDF4";
inline constexpr const char* muffClipper = "B7EDE606-ED59-4076-AC78-7E1CFE0A36B8";
inline constexpr const char* trebleBooster = "3E502513-543D-4D45-92BA-CC53CF21E952";
inline constexpr const char* bigMuffTone = "FAD8DF73-921A-405F-94F7-495C48440AA5";
inline constexpr const char* stateVariableFilter = "77AF8C36-B449-4CB9-9557-7A14C2C2E0DE";
inline constexpr const char* baxandallEQ = "AD641BBA-D7AE-46BC-A420-366E2BA4E5A4";
inline constexpr const char* cleanGain = "2014CA72-561A-4B6C-8063-1AE49A46906F";
} // namespace ForwardedBlockUids

inline constexpr std::array<ForwardedParamDesc, 14> forwardedParamDescs { {
    { ForwardedBlockUids::zenDrive, 0, "gain", "gain", "Gain", 1 },
    { ForwardedBlockUids::bigMuffDrive, 0, "sustain", "sustain", "Sustain", 1 },
    { ForwardedBlockUids::bigMuffDrive, 0, "n_stages", "mode", "Mode", 1 },
    { ForwardedBlockUids::muffClipper, 0, "on_off", "rampage_on", "Rampage", 1 },
    { ForwardedBlockUids::trebleBooster, 0, "boost", "high_boost", "Clang", 1 },
    { ForwardedBlockUids::zenDrive, 0, "voice", "voice", "Voice", 1 },
    { ForwardedBlockUids::bigMuffTone, 0, "mids", "attraction", "Sharpness", 1 },
    { ForwardedBlockUids::bigMuffTone, 0, "type", "mid_boost", "Mid Boost", 1 },
    { ForwardedBlockUids::stateVariableFilter, 0, "on_off", "hpf_on", "HPF On/Off", 1 },
    { ForwardedBlockUids::stateVariableFilter, 0, "freq", "hpf_freq", "HPF Freq", 1 },
    { ForwardedBlockUids::stateVariableFilter, 1, "on_off", "lpf_on", "LPF On/Off", 1 },
    { ForwardedBlockUids::stateVariableFilter, 1, "freq", "lpf_freq", "LPF Freq", 1 },
    { ForwardedBlockUids::baxandallEQ, 0, "on_off", "bright_on", "Bright", 1 },
    { ForwardedBlockUids::cleanGain, 0, "gain", "level", "MakeUp", 1 },
} };
