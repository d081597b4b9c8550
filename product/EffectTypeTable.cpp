#include "pedalboard/EffectTypeRegistry.h"
#include "pedalboard/blocks/BigMuffTone.h"
#include "pedalboard/blocks/Gate.h"
#include "pedalboard/blocks/StateVariableFilter.h"
#include "pedalboard/blocks/TrebleBooster.h"

// Every block type that a stored graph may name, one row each, in fill order.
std::vector<gsc::EffectTypeTableRow> gsc::makeEffectTypeTable()
{
    return {
        makeEffectTypeRow<Gate>(),
        makeEffectTypeRow<BigMuffTone>(),
        makeEffectTypeRow<TrebleBooster>(),
        makeEffectTypeRow<StateVariableFilter>(),
    };
}
