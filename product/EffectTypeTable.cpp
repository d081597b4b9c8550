#include "pedalboard/EffectTypeRegistry.h"
#include "pedalboard/blocks/BaxandallEQ.h"
#include "pedalboard/blocks/CleanGain.h"
#include "pedalboard/blocks/ZenDrive.h"

// Every block type that a stored graph may name, one row each, in fill order.
std::vector<gsc::EffectTypeTableRow> gsc::makeEffectTypeTable()
{
    return {
        gsc::makeEffectTypeRow<gsc::CleanGain>(),
        gsc::makeEffectTypeRow<gsc::ZenDrive>(),
        gsc::makeEffectTypeRow<gsc::BaxandallEQ>(),
    };
}
