#pragma once

#include "pedalboard/blocks/BaxandallEQ.h"
#include "pedalboard/blocks/BigMuffDrive.h"
#include "pedalboard/blocks/BigMuffTone.h"
#include "pedalboard/blocks/CleanGain.h"
#include "pedalboard/blocks/MuffClipper.h"
#include "pedalboard/blocks/StateVariableFilter.h"
#include "pedalboard/blocks/TrebleBooster.h"
#include "pedalboard/blocks/ZenDrive.h"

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


inline constexpr std::array<ForwardedParamDesc, 14> forwardedParamDescs { {
    { gsc::ZenDrive::typeUid, 0, "gain", "gain", "Gain", 1 },
    { gsc::BigMuffDrive::typeUid, 0, "sustain", "sustain", "Sustain", 1 },
    { gsc::BigMuffDrive::typeUid, 0, "n_stages", "mode", "Mode", 1 },
    { gsc::MuffClipper::typeUid, 0, "on_off", "rampage_on", "Rampage", 1 },
    { gsc::TrebleBooster::typeUid, 0, "boost", "high_boost", "Clang", 1 },
    { gsc::ZenDrive::typeUid, 0, "voice", "voice", "Voice", 1 },
    { gsc::BigMuffTone::typeUid, 0, "mids", "attraction", "Sharpness", 1 },
    { gsc::BigMuffTone::typeUid, 0, "type", "mid_boost", "Mid Boost", 1 },
    { gsc::StateVariableFilter::typeUid, 0, "on_off", "hpf_on", "HPF On/Off", 1 },
    { gsc::StateVariableFilter::typeUid, 0, "freq", "hpf_freq", "HPF Freq", 1 },
    { gsc::StateVariableFilter::typeUid, 1, "on_off", "lpf_on", "LPF On/Off", 1 },
    { gsc::StateVariableFilter::typeUid, 1, "freq", "lpf_freq", "LPF Freq", 1 },
    { gsc::BaxandallEQ::typeUid, 0, "on_off", "bright_on", "Bright", 1 },
    { gsc::CleanGain::typeUid, 0, "gain", "level", "MakeUp", 1 },
} };
