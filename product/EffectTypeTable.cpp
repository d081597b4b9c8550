/*
 * Gathers the pedalboard's block classes into the registry's type table by instantiating
 * makeEffectTypeRow once per class. Adding a block type means an include here and a row below.
 */
#include "pedalboard/graph/EffectTypeRegistry.h"
#include "pedalboard/blocks/BaxandallEQ.h"
#include "pedalboard/blocks/BigMuffDrive.h"
#include "pedalboard/blocks/BigMuffTone.h"
#include "pedalboard/blocks/CleanGain.h"
#include "pedalboard/blocks/Gate.h"
#include "pedalboard/blocks/MuffClipper.h"
#include "pedalboard/blocks/StateVariableFilter.h"
#include "pedalboard/blocks/TrebleBooster.h"
#include "pedalboard/blocks/ZenDrive.h"

// Every block type that a stored graph may name, one row each, in fill order.
std::vector<gsc::EffectTypeTableRow> gsc::makeEffectTypeTable()
{
    // The returned vector keeps this order, so each row's position follows from its place in the
    // list.
    return {
        gsc::makeEffectTypeRow<gsc::CleanGain>(),
        gsc::makeEffectTypeRow<gsc::Gate>(),
        gsc::makeEffectTypeRow<gsc::BigMuffDrive>(),
        gsc::makeEffectTypeRow<gsc::MuffClipper>(),
        gsc::makeEffectTypeRow<gsc::ZenDrive>(),
        gsc::makeEffectTypeRow<gsc::BigMuffTone>(),
        gsc::makeEffectTypeRow<gsc::TrebleBooster>(),
        gsc::makeEffectTypeRow<gsc::StateVariableFilter>(),
        gsc::makeEffectTypeRow<gsc::BaxandallEQ>(),
    };
}
