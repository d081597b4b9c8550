/*
 * Creates a block of the given type through the effect type registry, handing it this object's
 * undo manager.
 */
#include "pedalboard/ChainEditFunctions.h"

#include "pedalboard/EffectTypeRegistry.h"

namespace gsc
{

std::unique_ptr<EffectBase> ChainEditFunctions::createEffect (const juce::String& typeUid) const
{
    return EffectTypeRegistry::getInstance().create (typeUid, undoManager);
}

} // namespace gsc
